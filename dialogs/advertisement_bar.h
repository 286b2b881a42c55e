#pragma once

#include "dialogs/account_source.h"

#include <QWidget>

namespace zv {

class CExplorer;

// The banner of the main window's band: the page whose address the server
// gives (GetBanner, asked of the source), without scroll bars, filling the
// bar.
class TAdvertisementBar final : public QWidget {
    Q_OBJECT
public:
    // 225 x 50 dialog units of the original layout.
    static constexpr int kHeight = 81;
    static constexpr int kWidth = 338;

    explicit TAdvertisementBar(QWidget* parent = nullptr, IAccountSource& source = ServerAccountSource());

    // Asks the source for the banner's address and loads it. The bar does
    // this itself once it has first been painted (not inside the showing),
    // so once per run. Without an address (no server) the bar hides and
    // says so: an empty white box is no advertisement.
    void LoadBanner();
    // Loads an address that is already known; the browser is made on first
    // need.
    void Navigate(const QString& address);

    // Null until the first load.
    CExplorer* Browser() const { return m_browser; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

signals:
    void bannerMissing();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    IAccountSource& m_source;
    CExplorer* m_browser = nullptr;
    bool m_loaded = false;
};

} // namespace zv
