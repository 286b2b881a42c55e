#pragma once

#include <QWidget>

namespace zv {

class CExplorer;

// The banner of the main window's band: the page whose address the server
// gives (GetBanner), without scroll bars, filling the bar.
class TAdvertisementBar final : public QWidget {
    Q_OBJECT
public:
    // 225 x 50 dialog units of the original layout.
    static constexpr int kHeight = 81;
    static constexpr int kWidth = 338;

    explicit TAdvertisementBar(QWidget* parent = nullptr);

    // Asks the server for the banner's address and loads it. The bar does
    // this itself just after it is first shown, so once per run.
    void LoadBanner();
    // Loads an address that is already known.
    void Navigate(const QString& address);

    CExplorer* Browser() const { return m_browser; }
    QSize sizeHint() const override { return {kWidth, kHeight}; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    CExplorer* m_browser = nullptr;
    bool m_loaded = false;
};

} // namespace zv
