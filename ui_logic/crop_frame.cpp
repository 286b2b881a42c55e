/*
 * Geometry for an aspect-locked crop rectangle over a picture, and for reading presses on its
 * tracker on screen. CropFrameSize turns a print format into the oriented frame size that a
 * TCropFrame is built with. Move and Resize turn drag deltas in picture pixels into new
 * rectangles, and Resize checks each result with Fits. HitTestTracker sorts a screen press into a
 * tracker part, and PicturePart maps that part through the display rotation so it can be handed to
 * Resize. CropPrintQuality grades the chosen area against the format.
 */
#include "ui_logic/crop_frame.h"

#include <algorithm>
#include <cmath>

namespace zv {

QSize CropFrameSize(int formatWidth, int formatHeight, bool landscape)
{
    // Example: a 10x15 format gives 15x10 in landscape and 10x15 in portrait, whatever order the
    // sides are passed in.
    const int big = std::max(formatWidth, formatHeight);
    const int small = std::min(formatWidth, formatHeight);
    return landscape ? QSize(big, small) : QSize(small, big);
}

TCropFrame::TCropFrame(int width, int height, QSize frame) : m_width(width), m_height(height), m_frame(frame) {}

int TCropFrame::W(int h) const
{
    // Width for a given height at the frame's ratio, rounded to the nearest pixel. Example: frame
    // 15x10 and h 200 give 300. Resize rejects non-positive frame sides before it reaches this
    // division.
    return int(std::lround(double(h) * m_frame.width() / m_frame.height()));
}

int TCropFrame::H(int w) const
{
    return int(std::lround(double(w) * m_frame.height() / m_frame.width()));
}

bool TCropFrame::Fits(const TRect &r) const
{
    // Right and bottom act as exclusive edges, so a rectangle may end exactly at the picture's
    // width or height.
    return !r.IsEmpty() && r.left >= 0 && r.top >= 0 && r.right <= m_width && r.bottom <= m_height;
}

TRect TCropFrame::Move(const TRect &r, int dx, int dy) const
{
    // The size is kept but capped to the picture, and only the position is clamped. Example:
    // picture width 1000, r 200 wide at left 850, dx 100 clamps left to 800, so right becomes
    // 1000. The long long sums keep a huge dx from overflowing.
    const int w = std::min(r.right - r.left, m_width);
    const int h = std::min(r.bottom - r.top, m_height);
    const long long left = std::clamp<long long>((long long)r.left + dx, 0, m_width - w);
    const long long top = std::clamp<long long>((long long)r.top + dy, 0, m_height - h);
    return TRect{int(left), int(top), int(left) + w, int(top) + h};
}

std::optional<TRect> TCropFrame::Resize(const TRect &r, TCropHit part, int dx, int dy) const
{
    if (m_frame.width() <= 0 || m_frame.height() <= 0)
        return std::nullopt;
    // Far beyond any picture: refused before the arithmetic can overflow.
    if (std::abs((long long)dx) > 1000000000LL || std::abs((long long)dy) > 1000000000LL)
        return std::nullopt;
    TRect n = r;
    switch (part) {
    case TCropHit::TopLeft:
    case TCropHit::TopRight:
    case TCropHit::BottomRight:
    case TCropHit::BottomLeft: {
        const bool top = part == TCropHit::TopLeft || part == TCropHit::TopRight;
        const bool left = part == TCropHit::TopLeft || part == TCropHit::BottomLeft;
        // When dy is at least dx, the horizontal edge moves and the width follows through W;
        // otherwise the vertical edge moves and the height follows through H. The opposite corner
        // stays fixed. Example: frame 15x10, r {0,0,300,200}, BottomRight with dx 10 and dy 20
        // gives bottom 220, then width W(220)=330, so right becomes 330.
        if (dy >= dx) {
            (top ? n.top : n.bottom) += dy;
            const int w = W(n.bottom - n.top);
            if (left)
                n.left = n.right - w;
            else
                n.right = n.left + w;
        } else {
            (left ? n.left : n.right) += dx;
            const int h = H(n.right - n.left);
            if (top)
                n.top = n.bottom - h;
            else
                n.bottom = n.top + h;
        }
        break;
    }
    case TCropHit::Top:
    case TCropHit::Bottom:
        (part == TCropHit::Top ? n.top : n.bottom) += dy;
        // The rectangle is re-anchored at its left edge, so dragging Top or Bottom also changes
        // the right edge.
        n.right = n.left + W(n.bottom - n.top);
        break;
    case TCropHit::Left:
    case TCropHit::Right:
        (part == TCropHit::Left ? n.left : n.right) += dx;
        n.bottom = n.top + H(n.right - n.left);
        break;
    default:
        // None and Inside are not resize parts; moving the whole rectangle goes through Move.
        return std::nullopt;
    }
    // The step is refused rather than clamped, so the caller keeps the previous rectangle.
    if (!Fits(n))
        return std::nullopt;
    return n;
}

TCropHit HitTestTracker(const QRect &r, QPoint p, int handle)
{
    if (r.isEmpty())
        return TCropHit::None;
    const int hs = std::max(handle, 1);
    // rr and b lie one past the last pixel (left plus width), unlike QRect::right() and bottom().
    const int l = r.left(), t = r.top(), rr = r.left() + r.width(), b = r.top() + r.height();
    const int mx = (l + rr) / 2, my = (t + b) / 2;
    // Tests whether p falls in the hs by hs square whose top-left corner is (x, y).
    auto in = [&](int x, int y) { return QRect(x, y, hs, hs).contains(p); };
    // Handles sit outside the rectangle.
    if (in(l - hs, t - hs)) return TCropHit::TopLeft;
    // The corners are tested before the mid-edge handles, so where they overlap on a small tracker
    // the corner wins.
    if (in(rr, t - hs)) return TCropHit::TopRight;
    if (in(rr, b)) return TCropHit::BottomRight;
    if (in(l - hs, b)) return TCropHit::BottomLeft;
    if (in(mx - hs / 2, t - hs)) return TCropHit::Top;
    if (in(rr, my - hs / 2)) return TCropHit::Right;
    if (in(mx - hs / 2, b)) return TCropHit::Bottom;
    if (in(l - hs, my - hs / 2)) return TCropHit::Left;
    // The outline itself, a few pixels either side, is an edge too.
    const int grip = std::max(3, hs / 2);
    const bool inX = p.x() >= l - grip && p.x() < rr + grip;
    const bool inY = p.y() >= t - grip && p.y() < b + grip;
    // Top and bottom are tested before left and right, so near a corner of the outline the
    // horizontal edge wins.
    if (inX && std::abs(p.y() - t) <= grip) return TCropHit::Top;
    if (inX && std::abs(p.y() - b) <= grip) return TCropHit::Bottom;
    if (inY && std::abs(p.x() - l) <= grip) return TCropHit::Left;
    if (inY && std::abs(p.x() - rr) <= grip) return TCropHit::Right;
    // Inside is reported only after the handles and the outline band have missed.
    if (r.contains(p)) return TCropHit::Inside;
    return TCropHit::None;
}

TCropHit PicturePart(TCropHit screenPart, int rotation)
{
    // Reduces any angle to quarter turns 0 to 3, negatives included: -90 becomes 270, which is 3
    // steps. Angles between multiples of 90 truncate, so 100 counts as 1.
    const int steps = (((rotation % 360) + 360) % 360) / 90;
    const int v = int(screenPart);
    if (v >= 0 && v < 4)
        return TCropHit(((v - steps) % 4 + 4) % 4);
    if (v >= 4 && v < 8)
        return TCropHit(4 + ((v - 4 - steps) % 4 + 4) % 4);
    return screenPart;
}

int CropPrintQuality(const TRect &crop, int formatWidth, int formatHeight)
{
    const int side = std::max(formatWidth, formatHeight);
    if (crop.IsEmpty() || side <= 0)
        return 0;
    // Compares the crop's longer side with the format's longer side. Example: a crop of 4000 over
    // side 300 scores about 333, which gives 1. A crop of 3000 over side 500 scores exactly 150,
    // which is not above 150, so it gives 3.
    const double score = 25.0 * std::max(crop.right - crop.left, crop.bottom - crop.top) / side;
    if (score > 250)
        return 1;
    if (score > 150)
        return 2;
    return 3;
}

} // namespace zv
