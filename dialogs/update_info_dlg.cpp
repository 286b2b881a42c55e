/*
 * A small notice window that is frameless, stays on top and is not modal, holding one centred
 * label. ShowNow centres it on the primary screen, shows it, runs one pump round that holds input,
 * and then repaints at once.
 */
#include "dialogs/update_info_dlg.h"

#include "base/event_pump.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QVBoxLayout>

namespace zv {

TUpdateInfoDlg::TUpdateInfoDlg(const QString& text, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TUpdateInfoDlg"));
    setModal(false);
    // An empty text falls back to the default notice.
    auto* label = new QLabel(text.isEmpty() ? QStringLiteral("Trwa uaktualnianie programu. Proszę czekać...") : text,
                             this);
    label->setObjectName(QStringLiteral("noticeText"));
    label->setAlignment(Qt::AlignCenter);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(24, 18, 24, 18);
    layout->addWidget(label);
    setStyleSheet(QStringLiteral("#TUpdateInfoDlg { border: 1px solid #495879; background: white; }"));
    // Without this attribute, the style sheet's border and white background would not be painted
    // on this widget.
    setAttribute(Qt::WA_StyledBackground);
    // The size is set here, so ShowNow can centre the window using frameGeometry.
    adjustSize();
}

void TUpdateInfoDlg::ShowNow()
{
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect area = frameGeometry();
        area.moveCenter(screen->availableGeometry().center());
        move(area.topLeft());
    }
    show();
    raise();
    // One round of pending events so that the notice is painted before the
    // caller blocks on the network.
    PumpEventsHoldingInput();
    // repaint() paints immediately instead of scheduling a paint.
    repaint();
}

} // namespace zv
