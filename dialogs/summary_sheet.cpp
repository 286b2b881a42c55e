/*
 * Builds the two-page order wizard and the runner the dispatch uses. Its own back button (custom
 * button 1) replaces QWizard's: on the client page it saves the fields and steps back, and on the
 * summary it rejects. Each page change sets the title from the page's "pageTitle" property and
 * calls the page's OnSetActive. The placement is read at the first show and written in done(),
 * through the given Settings or one the sheet creates. TOrderWizard::Run builds the sheet over a
 * server-backed source and maps acceptance to kFinished.
 */
#include "dialogs/summary_sheet.h"

#include "base/settings.h"
#include "base/string_table.h"
#include "base/window_placement.h"
#include "dialogs/client_summary.h"
#include "dialogs/order_summary_page.h"
#include "dialogs/wizard_source.h"
#include "order/zelvio_doc.h"

#include <QAbstractButton>

namespace zv {

namespace {
// The string id for the finish button's label used when the document is offline.
constexpr int kSendLater = 32911; // "Wyślij później"
} // namespace

TSummarySheet::TSummarySheet(TThumbsArray& photos, TPriceList& prices, _OrderInfo& order, _ClientInfo& client,
                             IWizardSource& source, Settings* settings, QWidget* parent)
    : QWizard(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("TSummarySheet"));
    setWizardStyle(QWizard::ClassicStyle);
    setWindowFlags(windowFlags() | Qt::WindowMaximizeButtonHint | Qt::WindowMinMaxButtonsHint);
    // The built-in Back and Cancel buttons are off; custom button 1 takes Back's role.
    setOptions(QWizard::NoBackButtonOnStartPage | QWizard::NoBackButtonOnLastPage | QWizard::HaveCustomButton1
               | QWizard::NoCancelButton);
    setMinimumSize(800, 600);

    m_summary = new TOrderSummaryPage(photos, prices, source);
    m_client = new TClientSummary(order, client, prices.id, source);
    setPage(kSummaryPage, m_summary);
    setPage(kClientPage, m_client);
    setStartId(kSummaryPage);

    // Back, Next and Finish stand where Cancel would; Back is ours, as on
    // the summary it closes the wizard.
    setButtonText(QWizard::CustomButton1, LoadString(32837));
    setButtonText(QWizard::NextButton, LoadString(32838));
    setButtonText(QWizard::FinishButton, LoadString(32839));
    // The built-in Back button is not in this layout, so only the custom one can be clicked.
    setButtonLayout({QWizard::Stretch, QWizard::CustomButton1, QWizard::NextButton, QWizard::FinishButton});
    button(QWizard::CustomButton1)->setObjectName(QStringLiteral("back"));
    button(QWizard::NextButton)->setObjectName(QStringLiteral("next"));
    button(QWizard::FinishButton)->setObjectName(QStringLiteral("finish"));
    connect(this, &QWizard::customButtonClicked, this, [this](int which) {
        if (which == QWizard::CustomButton1)
            OnBack();
    });
    connect(this, &QWizard::currentIdChanged, this, [this](int id) { OnPageChanged(id); });
}

TSummarySheet::~TSummarySheet() = default;

// With no Settings given, one is created on first use and kept for the sheet's lifetime.
Settings& TSummarySheet::settings()
{
    if (!m_settings) {
        m_ownSettings = std::make_unique<Settings>();
        m_settings = m_ownSettings.get();
    }
    return *m_settings;
}

void TSummarySheet::OnPageChanged(int id)
{
    if (id == kSummaryPage) {
        setWindowTitle(m_summary->property("pageTitle").toString());
        m_summary->OnSetActive();
    } else if (id == kClientPage) {
        setWindowTitle(m_client->property("pageTitle").toString());
        m_client->OnSetActive();
    }
    // The back button stays enabled on both pages, since on the summary page it closes the wizard.
    button(QWizard::CustomButton1)->setEnabled(true);
}

void TSummarySheet::OnBack()
{
    if (currentId() == kClientPage) {
        // The client page's fields are copied to its records before leaving, so what was typed is
        // kept.
        m_client->CopyFieldsToRecords();
        back();
    } else {
        reject();
    }
}

void TSummarySheet::showEvent(QShowEvent* event)
{
    // The saved placement is applied only at the first show, so later shows keep any size the user
    // gave the sheet.
    if (m_placementPending) {
        m_placementPending = false;
        if (const std::optional<WindowPlacement> placement = settings().WindowState(PlacementName::SummaryDlg)) {
            const WindowGeometry geometry = placement->ToGeometry();
            setGeometry(geometry.normal);
            if (geometry.maximized)
                setWindowState(windowState() | Qt::WindowMaximized);
        } else {
            // With no saved placement, the sheet opens maximised.
            setWindowState(windowState() | Qt::WindowMaximized);
        }
    }
    QWizard::showEvent(event);
}

void TSummarySheet::done(int result)
{
    WindowGeometry geometry;
    geometry.normal = normalGeometry();
    geometry.maximized = isMaximized();
    geometry.minimized = isMinimized();
    // An empty normal geometry is not stored, so it cannot overwrite a placement saved earlier.
    if (!geometry.normal.isEmpty()) {
        settings().SetWindowState(PlacementName::SummaryDlg, WindowPlacement::FromGeometry(geometry));
        settings().Sync();
    }
    QWizard::done(result);
}

int TOrderWizard::Run(TZelvioDoc& doc, _OrderInfo& order, _ClientInfo& client)
{
    TServerWizardSource source(doc);
    TSummarySheet sheet(doc.photos(), doc.priceList(), order, client, source, nullptr, m_parent);
    // Without the server the order goes to the queue, to wait for it.
    if (doc.Offline())
        sheet.setButtonText(QWizard::FinishButton, LoadString(kSendLater));
    // Any result other than Accepted, such as a rejection through the back button, gives 0.
    return sheet.exec() == QDialog::Accepted ? IOrderWizard::kFinished : 0;
}

} // namespace zv
