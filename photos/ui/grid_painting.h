#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QRect>

class QPainter;

namespace zv {

// The background of the grids: a linear gradient over rect at 60 degrees,
// from color with each channel times (1 + factor) to each channel times
// (1 - factor), products truncated to their low 8 bits.
QLinearGradient BackgroundGradient(const QRect &rect, QRgb color = 0xA0A0A0, double factor = 0.4, int opacity = 255);

// The mark of a photo that cannot be shown: a grey box crossed out.
void PaintUnreadableMark(QPainter &painter, const QRect &box);

} // namespace zv
