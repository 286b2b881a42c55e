/*
 * Builds the progress window that the sending progress drives through ISendingProgressView, and
 * the TSendingOrderDlg that pairs that window with TSendingProgress. The window only shows what it
 * is told: a status line, three read-only fields, and a bar that maps a 64-bit range onto
 * kBarSteps. Its two buttons forward to handlers the owner sets. SetVisible(true) re-owns the
 * window under any active modal window, centres it, and routes its input through the event pump.
 * SetVisible(false) undoes the input routing and detaches the window from its owner.
 */
#include "dialogs/sending_order_dlg.h"

#include "base/event_pump.h"
#include "base/string_table.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

namespace zv {

namespace {

// Read-only and without focus, so Tab skips these fields and their values can only change through
// ShowFields.
QLineEdit* Field(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    return field;
}

} // namespace

// With CustomizeWindowHint, only the flags listed are kept, so the title bar has no close,
// minimise or maximise button; the null parent makes this a top-level window.
TSendingOrderWindow::TSendingOrderWindow()
    : QDialog(nullptr, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
{
    setObjectName(QStringLiteral("TSendingOrderDlg"));
    setWindowTitle(QStringLiteral("Wysyłanie zlecenia"));
    setModal(false);

    m_status = new QLabel(QStringLiteral("Trwa wysyłanie plików zlecenia, proszę czekać..."));
    m_status->setObjectName(QStringLiteral("status"));
    m_file = Field("file");
    m_remaining = Field("remaining");
    m_time = Field("time");
    m_bar = new QProgressBar;
    m_bar->setObjectName(QStringLiteral("bar"));
    // SetBarPosition scales every position into these 0 to kBarSteps steps.
    m_bar->setRange(0, kBarSteps);
    m_bar->setValue(0);
    m_bar->setTextVisible(false);
    m_cancelButton = new QPushButton(QStringLiteral("Anuluj"));
    m_cancelButton->setObjectName(QStringLiteral("cancel"));
    m_cancelButton->setAutoDefault(false);
    // Enabled once the order is open and queued: only then can it go on alone.
    m_backgroundButton = new QPushButton(QStringLiteral("W tle"));
    m_backgroundButton->setObjectName(QStringLiteral("background"));
    m_backgroundButton->setAutoDefault(false);
    m_backgroundButton->setEnabled(false);
    m_backgroundButton->setToolTip(QStringLiteral("Zamknij okno; zlecenie będzie wysyłane dalej w tle"));

    auto* fields = new QGridLayout;
    fields->addWidget(new QLabel(QStringLiteral("Plik:")), 0, 0);
    fields->addWidget(m_file, 0, 1, 1, 3);
    fields->addWidget(new QLabel(QStringLiteral("Pozostało plików:")), 1, 0);
    fields->addWidget(m_remaining, 1, 1);
    fields->addWidget(new QLabel(QStringLiteral("Czas:")), 1, 2);
    fields->addWidget(m_time, 1, 3);
    fields->setColumnStretch(1, 1);
    fields->setColumnStretch(3, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_backgroundButton);
    buttons->addWidget(m_cancelButton);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_status);
    layout->addLayout(fields);
    layout->addWidget(m_bar);
    layout->addLayout(buttons);
    setMinimumWidth(420);

    // Until SetCancelHandler is called, a click does nothing.
    connect(m_cancelButton, &QPushButton::clicked, this, [this] {
        if (m_cancel)
            m_cancel();
    });
    connect(m_backgroundButton, &QPushButton::clicked, this, [this] {
        // The button is disabled before the handler runs, so a second click cannot ask twice; only
        // EnableBackground turns it on again.
        m_backgroundButton->setEnabled(false);
        if (m_background)
            m_background();
    });
}

void TSendingOrderWindow::EnableBackground()
{
    m_backgroundButton->setEnabled(true);
}

TSendingOrderWindow::~TSendingOrderWindow() = default;

void TSendingOrderWindow::SetVisible(bool visible)
{
    if (!visible) {
        // The pump input routing is dropped first, while the window still has its handle.
        m_input.reset();
        hide();
        // The owner may go before this window does.
        if (parentWidget())
            setParent(nullptr, windowFlags());
        return;
    }
    // Sent from a modal window (the order history's missing files): owned by
    // it, so that it opens on top and is not blocked by it.
    QWidget* owner = QApplication::activeModalWidget();
    // The window is re-owned only by a modal widget that is not itself and not already its parent;
    // passing windowFlags() keeps the custom title-bar flags that setParent would otherwise reset.
    if (owner && owner != this && owner != parentWidget())
        setParent(owner, windowFlags());
    adjustSize();
    centre();
    show();
    raise();
    activateWindow();
    // The window manager's frame is known only once it took the window.
    QTimer::singleShot(0, this, &TSendingOrderWindow::centre);
    QTimer::singleShot(200, this, &TSendingOrderWindow::centre);
    // This is made after show(), so windowHandle() refers to the shown native window.
    m_input = std::make_unique<TPumpInputWindow>(windowHandle());
}

void TSendingOrderWindow::centre()
{
    QRect frame = frameGeometry();
    if (const QWidget* owner = parentWidget())
        frame.moveCenter(owner->frameGeometry().center());
    else if (const QScreen* screen = QGuiApplication::primaryScreen())
        frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
}

void TSendingOrderWindow::ShowStatusLine(const QString& text)
{
    m_status->setText(text);
}

void TSendingOrderWindow::ShowFields(const QString& file, const QString& remaining, const QString& time)
{
    m_file->setText(file);
    m_remaining->setText(remaining);
    m_time->setText(time);
}

void TSendingOrderWindow::SetBarRange(quint64 range)
{
    m_range = range;
}

void TSendingOrderWindow::SetBarPosition(quint64 position)
{
    // A zero range leaves the bar empty. For example, position 750 of range 1000 gives 0.75, which
    // becomes 7500 steps; a position beyond the range is clamped to 1.0, or 10000 steps.
    const double fraction = m_range == 0 ? 0.0 : qMin(1.0, double(position) / double(m_range));
    m_bar->setValue(int(fraction * kBarSteps));
}

void TSendingOrderWindow::HandleOneMessage()
{
    PumpEvents();
}

void TSendingOrderWindow::closeEvent(QCloseEvent* event)
{
    // The window manager's close is refused; only the cancel handler ends the sending.
    event->ignore();
}

// SendingWindowHolder is listed before TSendingProgress, so window is built before window.get() is
// handed to the TSendingProgress base.
TSendingOrderDlg::TSendingOrderDlg(_SendingClocks clocks) : TSendingProgress(window.get(), std::move(clocks))
{
    window->SetCancelHandler([this] { OnCancelClicked(); });
    window->SetBackgroundHandler([this] { OnBackgroundClicked(); });
}

// Bases are destroyed in reverse order, so the window still exists during this call and during the
// TSendingProgress base's destruction.
TSendingOrderDlg::~TSendingOrderDlg()
{
    window->SetVisible(false);
}

} // namespace zv
