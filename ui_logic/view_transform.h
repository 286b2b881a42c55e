#pragma once

#include <QPointF>
#include <QRect>
#include <QRectF>
#include <QSize>

namespace zv {

// Where a photo of Width x Height (unturned) lands in a picture box when it
// is turned clockwise by rotation degrees and either fitted or zoomed and
// panned, and the mapping of points and rectangles both ways. Pan is in
// picture pixels; the centre of the picture is at the centre of the box when
// the pan is (Width / 2, Height / 2).
class TViewTransform final {
public:
    TViewTransform() = default;
    TViewTransform(QSize picture, int rotation, QRect box, bool fit, float zoom, int panX, int panY);

    bool IsValid() const { return m_valid; }
    // The rectangle in widget pixels that the turned picture covers; may lie
    // far outside the box when zoomed.
    QRectF Target() const { return m_target; }
    // Screen pixels per picture pixel.
    double Scale() const { return m_scale; }
    // The picture's size after turning.
    QSize Turned() const;

    QPointF ToScreen(QPointF picture) const;
    QPointF ToPicture(QPointF screen) const;
    // Corners mapped, the result normalised; each coordinate rounded half
    // away from zero and kept within +-2 000 000 000.
    QRect ToScreen(const QRect &picture) const;
    QRect ToPicture(const QRect &screen) const;

private:
    QSize m_picture;
    int m_rotation = 0;
    QRectF m_target;
    double m_scale = 1.0;
    bool m_valid = false;
};

// Zoom limits of the preview: a smaller magnitude means "fit", a larger value
// is held at the maximum so that the drawn size stays far from overflow.
inline constexpr float kFitZoomThreshold = 0.0001f;
inline constexpr float kMaxZoom = 64.0f;

// The pan kept where the picture's edge can at most reach the box's centre.
int ClampPan(int pan, int side, int turnedSide);

} // namespace zv
