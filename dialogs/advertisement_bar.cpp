#include "dialogs/advertisement_bar.h"

#include "widgets/explorer.h"

#include <QTimer>
#include <QVBoxLayout>

namespace zv {

TAdvertisementBar::TAdvertisementBar(QWidget* parent, IAccountSource& source) : QWidget(parent), m_source(source)
{
    setObjectName(QStringLiteral("TAdvertisementBar"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    setFixedHeight(kHeight);
}

void TAdvertisementBar::paintEvent(QPaintEvent* event)
{
    QWidget::paintEvent(event);
    if (m_loaded)
        return;
    m_loaded = true;
    // Asked for once the window has been painted: the command must not run
    // (and let the windows paint) in the middle of Qt showing the window,
    // nor keep the window from appearing while the server is slow; and the
    // browser starts a whole web engine and makes Qt recreate the window,
    // which the first look at the program need not wait for.
    QTimer::singleShot(0, this, &TAdvertisementBar::LoadBanner);
}

void TAdvertisementBar::LoadBanner()
{
    m_loaded = true;
    const QString address = m_source.BannerAddress();
    if (address.isEmpty()) {
        hide();
        emit bannerMissing();
        return;
    }
    Navigate(address);
}

void TAdvertisementBar::Navigate(const QString& address)
{
    if (!m_browser) {
        m_browser = new CExplorer(this);
        m_browser->setObjectName(QStringLiteral("2003"));
        layout()->addWidget(m_browser);
        m_browser->show();
    }
    SetBrowserNoScroll(true);
    m_browser->Navigate2(address);
}

} // namespace zv
