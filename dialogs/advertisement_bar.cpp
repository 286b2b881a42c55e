#include "dialogs/advertisement_bar.h"

#include "widgets/explorer.h"

#include <QTimer>
#include <QVBoxLayout>

namespace zv {

TAdvertisementBar::TAdvertisementBar(QWidget* parent, IAccountSource& source) : QWidget(parent), m_source(source)
{
    setObjectName(QStringLiteral("TAdvertisementBar"));
    m_browser = new CExplorer(this);
    m_browser->setObjectName(QStringLiteral("2003"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_browser);
    setFixedHeight(kHeight);
}

void TAdvertisementBar::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    // Asked for once the window is up: the command must not run (and let
    // the windows paint) in the middle of Qt showing the window, nor keep
    // the window from appearing while the server is slow.
    QTimer::singleShot(0, this, &TAdvertisementBar::LoadBanner);
}

void TAdvertisementBar::LoadBanner()
{
    m_loaded = true;
    Navigate(m_source.BannerAddress());
}

void TAdvertisementBar::Navigate(const QString& address)
{
    SetBrowserNoScroll(true);
    m_browser->Navigate2(address);
}

} // namespace zv
