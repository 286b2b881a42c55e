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

// Fills rect in bands of fewer scan lines than Qt's raster engine hands to
// its thread pool: for the many small shapes of a grid the hand-over costs
// far more than the fill.
void FillInBands(QPainter &painter, const QRect &rect, const QColor &color);
// A 1 pixel outline covering x .. x + width and y .. y + height, as
// QPainter::drawRect draws it, each pixel blended once.
void OutlineRect(QPainter &painter, const QRect &rect, const QColor &color);
// A 2 pixel frame centred on the rectangle's edges.
void FrameRect(QPainter &painter, const QRect &rect, const QColor &color);

// The mark of a photo that cannot be shown: a grey box crossed out.
void PaintUnreadableMark(QPainter &painter, const QRect &box);

} // namespace zv
