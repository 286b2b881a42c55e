#pragma once

#include "order/dispatch.h"

#include <QWizard>

#include <memory>

namespace zv {

class IWizardSource;
class Settings;
class TClientSummary;
class TOrderSummaryPage;
class TPriceList;
class TThumbsArray;
struct _ClientInfo;
struct _OrderInfo;

// The order wizard: the order summary, then the client data page. Ends
// accepted only through "Wyślij zdjęcia" with every check passed; "<
// Powrót" on the summary closes it. Keeps its placement under "SummaryDlg"
// (opens maximised the first time). Nothing it is given is owned.
class TSummarySheet final : public QWizard {
    Q_OBJECT
public:
    enum { kSummaryPage = 0, kClientPage = 1 };

    // settings null: the user's settings.
    TSummarySheet(TThumbsArray& photos, TPriceList& prices, _OrderInfo& order, _ClientInfo& client,
                  IWizardSource& source, Settings* settings = nullptr, QWidget* parent = nullptr);
    ~TSummarySheet() override;

    TOrderSummaryPage* SummaryPage() const { return m_summary; }
    TClientSummary* ClientPage() const { return m_client; }
    // "< Powrót": the summary page closes the wizard, the client page goes back.
    void OnBack();

protected:
    void showEvent(QShowEvent* event) override;
    void done(int result) override;

private:
    void OnPageChanged(int id);
    Settings& settings();

    TOrderSummaryPage* m_summary;
    TClientSummary* m_client;
    Settings* m_settings;
    std::unique_ptr<Settings> m_ownSettings;
    bool m_placementPending = true;
};

// The wizard as the dispatch runs it: the production source over the
// document, the answer kFinished when the user sent.
class TOrderWizard final : public IOrderWizard {
public:
    explicit TOrderWizard(QWidget* parent = nullptr) : m_parent(parent) {}
    int Run(TZelvioDoc& doc, _OrderInfo& order, _ClientInfo& client) override;

private:
    QWidget* m_parent;
};

} // namespace zv
