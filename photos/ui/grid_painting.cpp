/*
 * Paints the folder grids: a diagonal background gradient from a brightened to a darkened grey,
 * and a crossed-out grey box for photos that cannot be shown.
 */
#include "photos/ui/grid_painting.h"

#include <QPainter>
#include <QPointF>

#include <cmath>

namespace zv {

namespace {

QColor Scaled(QRgb color, double factor, int opacity)
{
    // The product is truncated, and any bits above 8 are dropped. With the default 0xA0 (160) and
    // factor 0.4, each channel is 224 at the start and 96 at the end.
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
    // The diagonal projected onto the direction. For a 100 x 50 rect: 100 * 0.5 + 50 * 0.866 =
    // 93.3. So the end point lies on the perpendicular through the bottom-right corner.
    const double length = span.x() * direction.x() + span.y() * direction.y();
    QLinearGradient gradient(start, start + direction * length);
    gradient.setColorAt(0, Scaled(color, 1 + factor, opacity));
    gradient.setColorAt(1, Scaled(color, 1 - factor, opacity));
    return gradient;
}

void PaintUnreadableMark(QPainter &painter, const QRect &box)
{
    // Two thirds of the shorter side, centred: a 90 x 60 box gets a 40 x 40 mark.
    const int side = std::min(box.width(), box.height()) * 2 / 3;
    const QRect mark(box.center().x() - side / 2, box.center().y() - side / 2, side, side);
    // The caller's pen and antialiasing come back unchanged after the mark.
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
