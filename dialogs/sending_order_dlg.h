#pragma once

#include "order/sending_progress.h"

#include <QDialog>

#include <memory>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;

namespace zv {

class TPumpInputWindow;

// The window of "Wysyłanie zlecenia": status line, current file, files
// remaining, remaining time, a smooth bar and "Anuluj". It shows what the
// sending progress tells it; it has no close box and is listed in the task
// bar. While shown, its input passes the event pump, so "Anuluj" works in
// the middle of an upload.
class TSendingOrderWindow final : public QDialog, public ISendingProgressView {
    Q_OBJECT
public:
    // The bar's steps: positions are 64-bit, the bar is not.
    static constexpr int kBarSteps = 10000;

    TSendingOrderWindow();
    ~TSendingOrderWindow() override;

    // Where "Anuluj" goes.
    void SetCancelHandler(std::function<void()> handler) { m_cancel = std::move(handler); }
    // Where "W tle" goes.
    void SetBackgroundHandler(std::function<void()> handler) { m_background = std::move(handler); }

    void SetVisible(bool visible) override;
    void ShowStatusLine(const QString& text) override;
    void ShowFields(const QString& file, const QString& remaining, const QString& time) override;
    void SetBarRange(quint64 range) override;
    void SetBarPosition(quint64 position) override;
    void HandleOneMessage() override;
    void EnableBackground() override;

    // Escape and the window manager's close do nothing: only "Anuluj" stops.
    void reject() override {}

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    // The whole window, frame included, centred over its owner or the screen.
    void centre();

    QLabel* m_status;
    QLineEdit* m_file;
    QLineEdit* m_remaining;
    QLineEdit* m_time;
    QProgressBar* m_bar;
    QPushButton* m_cancelButton;
    QPushButton* m_backgroundButton;
    quint64 m_range = 0;
    std::function<void()> m_cancel;
    std::function<void()> m_background;
    std::unique_ptr<TPumpInputWindow> m_input;
};

namespace detail {
struct SendingWindowHolder {
    std::unique_ptr<TSendingOrderWindow> window = std::make_unique<TSendingOrderWindow>();
};
} // namespace detail

// The sending progress with its window, as the dispatch gets it from the
// dialog factory. Window thread only.
class TSendingOrderDlg final : private detail::SendingWindowHolder, public TSendingProgress {
public:
    explicit TSendingOrderDlg(_SendingClocks clocks = {});
    ~TSendingOrderDlg() override;

    TSendingOrderWindow* Window() const { return window.get(); }
};

} // namespace zv
