/*
 * Sizes the red-eye marker and places it on the picture, keeping the box inside the picture's
 * pixel bounds.
 */
#include "ui_logic/red_eye_box.h"

#include <algorithm>
#include <cmath>

namespace zv {

QSize RedEyeBoxSize(int width, int height)
{
    // Negative sides count as 0; e.g. 1000 x 667 gives 30 x 20.
    return QSize(int(std::max(width, 0) * 0.03), int(std::max(height, 0) * 0.03));
}

TRect RedEyeBoxAt(QPointF centre, QSize size, int width, int height)
{
    const int w = std::min(size.width(), width), h = std::min(size.height(), height);
    const double cx = std::clamp(centre.x(), -1e9, 1e9), cy = std::clamp(centre.y(), -1e9, 1e9);
    // E.g. width 100, box 30, centre 95: floor(80) is clamped to 70, so the box spans 70 to 100.
    const int left = std::clamp(int(std::floor(cx - w / 2.0)), 0, std::max(width - w, 0));
    const int top = std::clamp(int(std::floor(cy - h / 2.0)), 0, std::max(height - h, 0));
    return TRect{left, top, left + w, top + h};
}

} // namespace zv
