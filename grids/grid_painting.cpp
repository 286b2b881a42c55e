/*
 * Helpers for painting grid cells: a diagonal gradient between lighter and darker shades of one
 * colour, solid fills split into 64-pixel bands, outlines one or two pixels thick built from those
 * fills, and a grey crossed square. The lines are filled rectangles rather than pen strokes, apart
 * from the crossed mark.
 */
#include "grids/grid_painting.h"

#include <QPainter>
#include <QPointF>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

QColor Scaled(QRgb color, double factor, int opacity)
{
    // Each channel is multiplied and then masked, so a product above 255 wraps rather than clamps:
    // 200 × 1.5 = 300 comes out as 44.
    const auto channel = [factor](int value) { return int(value * factor) & 0xFF; };
    return QColor(channel(qRed(color)), channel(qGreen(color)), channel(qBlue(color)), opacity);
}

} // namespace

QLinearGradient BackgroundGradient(const QRect &rect, QRgb color, double factor, int opacity)
{
    // The start line runs through the top-left corner and the end line
    // through the bottom-right one, both across the 60 degree direction.
    const double angle = 60.0 * M_PI / 180.0;
    const QPointF direction(std::cos(angle), std::sin(angle));
    const QPointF start = rect.topLeft();
    const QPointF span = QPointF(rect.width(), rect.height());
    // The diagonal projected on the direction; a 100 × 50 rect gives 100 × 0.5 + 50 × 0.866 ≈
    // 93.3.
    const double length = span.x() * direction.x() + span.y() * direction.y();
    QLinearGradient gradient(start, start + direction * length);
    // With factor 0.2 the start is the colour × 1.2 and the end × 0.8.
    gradient.setColorAt(0, Scaled(color, 1 + factor, opacity));
    gradient.setColorAt(1, Scaled(color, 1 - factor, opacity));
    return gradient;
}

void FillInBands(QPainter &painter, const QRect &rect, const QColor &color)
{
    constexpr int kBand = 64;
    // Example: 150 rows from top 0 become bands of 64, 64 and 22.
    for (int top = rect.top(); top <= rect.bottom(); top += kBand)
        painter.fillRect(QRect(rect.left(), top, rect.width(), std::min(kBand, rect.bottom() + 1 - top)), color);
}

void OutlineRect(QPainter &painter, const QRect &r, const QColor &color)
{
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // The outline covers w + 1 by h + 1 pixels; top and bottom lines are full width, and the sides
    // fill the h - 1 rows between them.
    painter.fillRect(QRect(x, y, w + 1, 1), color);
    painter.fillRect(QRect(x, y + h, w + 1, 1), color);
    FillInBands(painter, QRect(x, y + 1, 1, h - 1), color);
    FillInBands(painter, QRect(x + w, y + 1, 1, h - 1), color);
}

void FrameRect(QPainter &painter, const QRect &r, const QColor &color)
{
    const int x = r.x(), y = r.y(), w = r.width(), h = r.height();
    // Two pixels thick, straddling the edges from x - 1 to x + w.
    painter.fillRect(QRect(x - 1, y - 1, w + 2, 2), color);
    painter.fillRect(QRect(x - 1, y + h - 1, w + 2, 2), color);
    FillInBands(painter, QRect(x - 1, y + 1, 2, h - 2), color);
    FillInBands(painter, QRect(x + w - 1, y + 1, 2, h - 2), color);
}

void PaintUnreadableMark(QPainter &painter, const QRect &box)
{
    // Two thirds of the shorter side: a 90 × 60 box gives a 40-pixel mark centred in it.
    const int side = std::min(box.width(), box.height()) * 2 / 3;
    const QRect mark(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.fillRect(mark, QColor(200, 200, 200));
    painter.setPen(QPen(QColor(110, 110, 110), 2));
    painter.drawRect(mark);
    painter.drawLine(mark.topLeft(), mark.bottomRight());
    painter.drawLine(mark.topRight(), mark.bottomLeft());
    painter.restore();
}

} // namespace zv
