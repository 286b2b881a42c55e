/*
 * Computes where a photo, possibly turned, lands in a box and maps points and rectangles between
 * photo pixels and widget pixels. The constructor fixes m_target (the turned picture's screen
 * rectangle) and m_scale once. Every mapping reads only those, the size and the rotation, so a new
 * transform has to be built whenever the size, rotation, box, zoom or pan change. An invalid
 * transform keeps a scale of 1 and an empty target.
 */
#include "ui_logic/view_transform.h"

#include "imaging/print_render.h"

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr double kClip = 2000000000.0;

int RoundClip(double v)
{
    // Bringing the value within int range before rounding keeps huge zoomed coordinates from
    // overflowing the conversion.
    v = std::clamp(v, -kClip, kClip);
    return int(std::round(v)); // std::round is half away from zero
}

} // namespace

TViewTransform::TViewTransform(QSize picture, int rotation, QRect box, bool fit, float zoom, int panX, int panY)
    : m_picture(picture), m_rotation(((rotation % 360) + 360) % 360)
{
    // An empty picture or box leaves the transform invalid, with its defaults.
    if (picture.width() <= 0 || picture.height() <= 0 || box.width() <= 0 || box.height() <= 0)
        return;
    const QSize turned = Turned();
    if (fit) {
        int fw = 0, fh = 0;
        FitSize(turned.width(), turned.height(), box.width(), box.height(), &fw, &fh);
        if (fw <= 0 || fh <= 0)
            return;
        // Integer halves centre the fitted size; e.g. in a box at 0,0 of 800 x 600, fw 800 and fh
        // 450 give a top of 75.
        m_target = QRectF(box.left() + (box.width() - fw) / 2, box.top() + (box.height() - fh) / 2, fw, fh);
        m_scale = double(fw) / turned.width();
    } else {
        const double z = std::clamp(double(zoom), double(kFitZoomThreshold), double(kMaxZoom));
        const int w = picture.width(), h = picture.height();
        // Scale, turn about the scaled picture's centre, then move by half
        // of what the box leaves beside the panned picture.
        const long long ox = (long long)((1.5 * w - panX) * z);
        const long long oy = (long long)((1.5 * h - panY) * z);
        const double dx = double((box.width() - ox) / 2);
        const double dy = double((box.height() - oy) / 2);
        const double cx = box.left() + dx + w * z / 2;
        const double cy = box.top() + dy + h * z / 2;
        // The turned size is centred on that same point, so turning keeps the picture's centre
        // fixed on screen.
        m_target = QRectF(cx - turned.width() * z / 2, cy - turned.height() * z / 2, turned.width() * z,
                          turned.height() * z);
        m_scale = z;
    }
    m_valid = true;
}

QSize TViewTransform::Turned() const
{
    return (m_rotation == 90 || m_rotation == 270) ? m_picture.transposed() : m_picture;
}

QPointF TViewTransform::ToScreen(QPointF p) const
{
    const double w = m_picture.width(), h = m_picture.height();
    QPointF t;
    switch (m_rotation) {
    // At 90 degrees clockwise, photo point (x, y) becomes (h - y, x) in the turned picture, before
    // scaling and offsetting; the top-left corner goes to the top right.
    case 90: t = QPointF(h - p.y(), p.x()); break;
    case 180: t = QPointF(w - p.x(), h - p.y()); break;
    case 270: t = QPointF(p.y(), w - p.x()); break;
    default: t = p; break;
    }
    return m_target.topLeft() + t * m_scale;
}

QPointF TViewTransform::ToPicture(QPointF s) const
{
    const double w = m_picture.width(), h = m_picture.height();
    // A zero scale maps every screen point to the origin instead of dividing.
    const QPointF t = m_scale > 0 ? (s - m_target.topLeft()) / m_scale : QPointF();
    switch (m_rotation) {
    // Each case inverts the matching case in ToScreen; at 90, the turned point (h - y, x) comes
    // back as (x, y).
    case 90: return QPointF(t.y(), h - t.x());
    case 180: return QPointF(w - t.x(), h - t.y());
    case 270: return QPointF(w - t.y(), t.x());
    default: return t;
    }
}

QRect TViewTransform::ToScreen(const QRect &r) const
{
    const QPointF a = ToScreen(QPointF(r.left(), r.top()));
    // The far corner is the exclusive one (left + width, top + height), and 1 is taken off after
    // mapping. E.g. with scale 2, rotation 0 and the target at 0,0, QRect(1,1,3,3) maps to corners
    // 2,2 and 8,8, which gives QRect(2,2,6,6).
    const QPointF b = ToScreen(QPointF(r.left() + r.width(), r.top() + r.height()));
    const int l = RoundClip(std::min(a.x(), b.x())), rr = RoundClip(std::max(a.x(), b.x()));
    const int t = RoundClip(std::min(a.y(), b.y())), bb = RoundClip(std::max(a.y(), b.y()));
    return QRect(QPoint(l, t), QPoint(rr - 1, bb - 1));
}

QRect TViewTransform::ToPicture(const QRect &r) const
{
    const QPointF a = ToPicture(QPointF(r.left(), r.top()));
    const QPointF b = ToPicture(QPointF(r.left() + r.width(), r.top() + r.height()));
    const int l = RoundClip(std::min(a.x(), b.x())), rr = RoundClip(std::max(a.x(), b.x()));
    const int t = RoundClip(std::min(a.y(), b.y())), bb = RoundClip(std::max(a.y(), b.y()));
    return QRect(QPoint(l, t), QPoint(rr - 1, bb - 1));
}

int ClampPan(int pan, int side, int turnedSide)
{
    // The range is side/2 ± turnedSide; e.g. side 800 and turnedSide 1000 allow -600 to 1400.
    return std::clamp(pan, side / 2 - turnedSide, side / 2 + turnedSide);
}

} // namespace zv
