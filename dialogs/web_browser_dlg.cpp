/*
 * A resizable dialog with an embedded browser and a "Zamknij" button. Its placement is restored at
 * the first show and stored once, at done() or at destruction. TAdvertisementDlg turns placement
 * off and sizes the window to the page's body. The two seam classes run these dialogs modally, and
 * PaymentFormBody chooses the bytes a payment form is posted with.
 */
#include "dialogs/web_browser_dlg.h"

#include "base/cp1250.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "widgets/explorer.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

namespace zv {
namespace {

// The string id for the advertisement dialog's title.
constexpr int kAdvertisementTitle = 32866;

} // namespace

TWebBrowserDlg::TWebBrowserDlg(const QString& address, const QByteArray& postData, const QString& title,
                               QWidget* parent)
    : QDialog(parent), m_address(address), m_postData(postData)
{
    setObjectName(QStringLiteral("TWebBrowserDlg"));
    setWindowFlag(Qt::WindowMaximizeButtonHint, true);
    setSizeGripEnabled(true);
    setWindowTitle(title);
    m_browser = new CExplorer(this);
    m_browser->setObjectName(QStringLiteral("browser"));
    m_close = new QPushButton(QStringLiteral("Zamknij"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);

    // The page fills the window; "Zamknij" keeps to the bottom right corner.
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_close);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_browser, 1);
    layout->addLayout(buttons);
    resize(800, 600);

    // The page is loaded during construction, with the post data when any is given.
    m_browser->Navigate2(m_address, m_postData);
}

TWebBrowserDlg::~TWebBrowserDlg()
{
    storePlacement();
}

void TWebBrowserDlg::showEvent(QShowEvent* event)
{
    // The placement is restored only once; with none saved, the window keeps the 800 x 600 size
    // set above.
    if (m_placementPending) {
        m_placementPending = false;
        if (m_placementEnabled) {
            if (const auto placement = Settings().WindowState(PlacementName::WebBrowserDlg)) {
                const WindowGeometry geometry = placement->ToGeometry();
                setGeometry(geometry.normal);
                if (geometry.maximized)
                    setWindowState(windowState() | Qt::WindowMaximized);
            }
        }
    }
    QDialog::showEvent(event);
}

void TWebBrowserDlg::done(int result)
{
    storePlacement();
    QDialog::done(result);
}

void TWebBrowserDlg::storePlacement()
{
    // A placement is stored at most once and only after a show. For example, done() stores it and
    // sets m_placementStored, so the destructor skips. A dialog never shown is still pending, so
    // it stores nothing.
    if (!m_placementEnabled || m_placementStored || m_placementPending)
        return;
    m_placementStored = true;
    Settings().SetWindowState(PlacementName::WebBrowserDlg,
                              WindowPlacement::FromGeometry({normalGeometry(), isMaximized(), isMinimized()}));
}

TAdvertisementDlg::TAdvertisementDlg(const QString& address, QWidget* parent)
    : TWebBrowserDlg(QString(), QByteArray(), LoadString(kAdvertisementTitle), parent)
{
    setObjectName(QStringLiteral("TAdvertisementDlg"));
    // This is set after the base constructor has run; showEvent and storePlacement read it later,
    // so nothing is restored or stored.
    m_placementEnabled = false;
    // Shown at the default page size until the page tells its own.
    FitPage({CExplorer::kDefaultWidth, CExplorer::kDefaultHeight});
    // On each completed load, the body size is read asynchronously and the window is fitted to it.
    connect(Browser(), &CExplorer::documentComplete, this, [this](bool) {
        Browser()->ReadBodySize([this](QSize size) { FitPage(size); });
    });
    Browser()->Navigate2(address);
}

void TAdvertisementDlg::FitPage(const QSize& size)
{
    // The page area takes the size; the window follows it around the page
    // and "Zamknij".
    Browser()->setFixedSize(size);
    layout()->activate();
    adjustSize();
    // The window's own screen is used when it has one, otherwise the primary screen.
    if (const QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen()) {
        QRect area = frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        move(area.topLeft());
    }
    emit fitted(size);
}

void TWindowAdvertisementDialog::Show(const QString& address)
{
    // Scrolling is turned off before the dialog is made; the payment browser's SetNormalStyle
    // turns it back on.
    SetBrowserNoScroll(true);
    TAdvertisementDlg dialog(address, m_parent);
    dialog.exec();
}

void TWindowPaymentBrowser::SetNormalStyle()
{
    SetBrowserNoScroll(false);
}

QByteArray PaymentFormBody(const QString& formData)
{
    // encode yields no value when any character falls outside code page 1250, and then the UTF-8
    // fallback is used.
    if (const auto bytes = cp1250::encode(formData))
        return *bytes;
    qWarning("Payment form data holds characters code page 1250 cannot hold; posted as UTF-8");
    return formData.toUtf8();
}

void TWindowPaymentBrowser::Show(const QString& address, const QString& formData, const QString& title)
{
    // The dialog is modal, so this call returns once the dialog is closed.
    TWebBrowserDlg dialog(address, PaymentFormBody(formData), title, m_parent);
    dialog.exec();
}

} // namespace zv
