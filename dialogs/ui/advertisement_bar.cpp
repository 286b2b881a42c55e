/*
 * A fixed-height strip that holds an embedded browser with no margins, which fetches the banner
 * address from the server and loads it the first time the strip is shown.
 */
#include "dialogs/ui/advertisement_bar.h"

#include "net/server_connector.h"
#include "widgets/explorer.h"

#include <QVBoxLayout>

namespace zv {

TAdvertisementBar::TAdvertisementBar(QWidget* parent) : QWidget(parent)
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
    // The flag is set inside LoadBanner, so later shows do not contact the server again.
    if (!m_loaded)
        LoadBanner();
}

void TAdvertisementBar::LoadBanner()
{
    m_loaded = true;
    QString link;
    TServerConnector connector;
    connector.GetBanner(link);
    // Navigate turns off browser scrolling before it loads the address.
    Navigate(link);
}

void TAdvertisementBar::Navigate(const QString& address)
{
    SetBrowserNoScroll(true);
    m_browser->Navigate2(address);
}

} // namespace zv
