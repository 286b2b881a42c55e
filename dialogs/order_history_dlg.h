#pragma once

#include "dialogs/account_source.h"
#include "net/order_history.h"

#include <QDialog>
#include <QMap>

#include <memory>

class QCheckBox;
class QDateEdit;
class QPushButton;
class QTableView;

namespace zv {

class TXmlNode;
class TZelvioDoc;
struct _ClientInfo;

// What the history dialog does outside itself: the server's list and the
// document's order files, loading and dispatch.
class IOrderHistoryActions {
public:
    virtual ~IOrderHistoryActions() = default;
    // GetObjects for order history objects with the request fields.
    virtual bool Fetch(const QMap<QString, QString>& params, TFieldsArray& orders) = 0;
    // The local copy of a sent order; true when it exists, parses and holds an element.
    virtual bool ReadLocalCopy(int number, TXmlNode& document) = 0;
    // Empties the order and loads it from document (consumed).
    virtual void LoadOrder(TXmlNode& document, int number) = 0;
    // The dispatch for an order on the server: only its missing files.
    virtual void SendMissingFiles(int number) = 0;
};

// The production actions: the list from the source, the rest over the document.
class TDocHistoryActions final : public IOrderHistoryActions {
public:
    TDocHistoryActions(TZelvioDoc& doc, IAccountSource& source) : m_doc(doc), m_source(source) {}
    bool Fetch(const QMap<QString, QString>& params, TFieldsArray& orders) override;
    bool ReadLocalCopy(int number, TXmlNode& document) override;
    void LoadOrder(TXmlNode& document, int number) override;
    void SendMissingFiles(int number) override;

private:
    TZelvioDoc& m_doc;
    IAccountSource& m_source;
};

// "Historia Zleceń": the client's orders, optionally within dates, sortable
// by any column; "Wczytaj zlecenie" loads a selected order back from its
// local copy and "Wyślij brakujące pliki" completes one still uploading.
class TOrderHistoryDlg final : public QDialog {
    Q_OBJECT
public:
    // The status text of an order whose files are still awaited.
    static constexpr char16_t kUploadingStatus[] = u"trwa wysyłanie...";

    TOrderHistoryDlg(const _ClientInfo& client, IOrderHistoryActions& actions, QWidget* parent = nullptr);
    ~TOrderHistoryDlg() override;

    // "Pokaż zlecenia".
    void LoadList();
    TFieldsListModel& Model() { return m_model; }
    // The request fields of the current date choice.
    QMap<QString, QString> RequestFields() const;

private:
    void OnSelect();
    void OnLoadOrder();
    void OnSendMissing();
    bool LoadSelected();
    // Every column as wide as its texts, its heading drawn bold included.
    void fitColumns();

    const _ClientInfo& m_client;
    IOrderHistoryActions& m_actions;
    TFieldsListModel m_model;
    TFieldsArray m_orders;
    int m_selected = 0;
    QString m_selectedText;
    QString m_status;
    std::unique_ptr<TXmlNode> m_copy;

    QCheckBox* m_fromSet;
    QDateEdit* m_from;
    QCheckBox* m_toSet;
    QDateEdit* m_to;
    QTableView* m_list;
    QPushButton* m_show;
    QPushButton* m_load;
    QPushButton* m_send;
};

// The "Historia zleceń" command: with a user logged in, asks source for the
// client record and runs the dialog; otherwise does nothing.
void RunOrderHistory(TZelvioDoc& doc, IAccountSource& source, QWidget* parent);

} // namespace zv
