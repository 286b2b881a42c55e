#pragma once

#include "records/edit_info.h"

#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

namespace zv {

// The parts of a crop tracker a press can hit, clockwise as on screen.
enum class TCropHit { None = -1, TopLeft, TopRight, BottomRight, BottomLeft, Top, Right, Bottom, Left, Inside };

// Frame size of a format in the given orientation: landscape puts the
// larger side across.
QSize CropFrameSize(int formatWidth, int formatHeight, bool landscape);

// The crop-frame rules for one picture and one frame: the rectangle keeps
// the frame's aspect ratio while resized and never leaves the picture.
class TCropFrame final {
public:
    TCropFrame(int width, int height, QSize frame);

    bool Fits(const TRect &r) const;
    // r moved by (dx, dy) picture pixels and pushed back inside the picture.
    TRect Move(const TRect &r, int dx, int dy) const;
    // r resized by dragging part by (dx, dy) picture pixels with the aspect
    // ratio kept; nothing when the step would leave the picture or make the
    // rectangle empty.
    std::optional<TRect> Resize(const TRect &r, TCropHit part, int dx, int dy) const;

private:
    int W(int h) const;
    int H(int w) const;
    int m_width;
    int m_height;
    QSize m_frame;
};

// What a press at p hits on a tracker drawn at screen rectangle r with
// handles of size handle outside it.
TCropHit HitTestTracker(const QRect &r, QPoint p, int handle);

// The picture's part under a screen part when the picture is shown turned
// clockwise by rotation degrees.
TCropHit PicturePart(TCropHit screenPart, int rotation);

// The print quality of the cropped area for a format: the same thresholds as
// the whole photo's quality (1 good, 2 medium, 3 poor, 0 undetermined).
int CropPrintQuality(const TRect &crop, int formatWidth, int formatHeight);

} // namespace zv
