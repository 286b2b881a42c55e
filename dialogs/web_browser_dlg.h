#pragma once

#include "order/dispatch.h"
#include "order/doc_seams.h"

#include <QByteArray>
#include <QDialog>

class QPushButton;

namespace zv {

class CExplorer;

// A resizable window with one page (the form data, when given, is posted to
// it) and "Zamknij". Its placement is remembered under "WebBrowserDlg".
class TWebBrowserDlg : public QDialog {
    Q_OBJECT
public:
    TWebBrowserDlg(const QString& address, const QByteArray& postData, const QString& title,
                   QWidget* parent = nullptr);
    ~TWebBrowserDlg() override;

    CExplorer* Browser() const { return m_browser; }
    QPushButton* CloseButton() const { return m_close; }

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

    bool m_placementEnabled = true;

private:
    void storePlacement();

    QString m_address;
    QByteArray m_postData;
    bool m_placementPending = true;
    bool m_placementStored = false;
    CExplorer* m_browser = nullptr;
    QPushButton* m_close = nullptr;
};

// "Wiadomość dla użytkownika": an advertisement page, sized to what its body
// asks for (450 x 400 without) and centred; its place is not remembered.
class TAdvertisementDlg final : public TWebBrowserDlg {
    Q_OBJECT
public:
    explicit TAdvertisementDlg(const QString& address, QWidget* parent = nullptr);

    // Sizes the page area to size, the window around it, and centres it.
    void FitPage(const QSize& size);

signals:
    void fitted(const QSize& pageSize);
};

// The seams the document and the dispatch open browsers through.
class TWindowAdvertisementDialog final : public IAdvertisementDialog {
public:
    explicit TWindowAdvertisementDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    void Show(const QString& address) override;

private:
    QWidget* m_parent;
};

// The bytes a payment form is posted with: the services read the values
// unencoded in code page 1250, so "Długa" must not reach them as "D?uga".
// Text the code page cannot hold (the client page refuses it first) goes
// as UTF-8 rather than with characters replaced.
QByteArray PaymentFormBody(const QString& formData);

class TWindowPaymentBrowser final : public IPaymentBrowser {
public:
    explicit TWindowPaymentBrowser(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetNormalStyle() override;
    void Show(const QString& address, const QString& formData, const QString& title) override;

private:
    QWidget* m_parent;
};

} // namespace zv
