#include "records/default_crop.h"

#include <algorithm>
#include <cstdlib>

namespace zv {

namespace {

// Enough for any group photo; a detector gone astray on a pattern must not
// make the search quadratic in hundreds of boxes.
constexpr int kMaxFaces = 32;

long long Area(const TRect &r)
{
    return (long long)(r.right - r.left) * (r.bottom - r.top);
}

bool Holds(int left, int top, int cw, int ch, const TRect &r)
{
    return r.left >= left && r.top >= top && r.right <= left + cw && r.bottom <= top + ch;
}

// The position in [lo, hi] nearest to want.
int Nearest(int want, int lo, int hi)
{
    return std::clamp(want, lo, std::max(lo, hi));
}

} // namespace

QSize DefaultCropFrame(int width, int height, int formatWidth, int formatHeight)
{
    const int big = std::max(formatWidth, formatHeight);
    const int small = std::min(formatWidth, formatHeight);
    return height < width ? QSize(big, small) : QSize(small, big);
}

TRect CentredCrop(int width, int height, QSize frame)
{
    if (width <= 0 || height <= 0 || frame.width() <= 0 || frame.height() <= 0)
        return TRect{};
    const float s = std::min(float(width) / float(frame.width()), float(height) / float(frame.height()));
    // The product is taken wider than the factor: 26.666666 x 150 must stay
    // below 4000 and truncate to 3999, as the laboratory's own default does.
    const int cw = std::min(width, int(double(s) * frame.width()));
    const int ch = std::min(height, int(double(s) * frame.height()));
    const int left = (width - cw) / 2;
    const int top = (height - ch) / 2;
    return TRect{left, top, left + cw, top + ch};
}

TRect SlideCropToFaces(const TRect &crop, int width, int height, const QList<TRect> &faces, int uprightTurns)
{
    const int cw = crop.right - crop.left;
    const int ch = crop.bottom - crop.top;
    if (crop.IsEmpty() || faces.isEmpty() || cw > width || ch > height)
        return crop;

    // Each face with its margin, inside the picture; those too large for
    // the window can never be held and are left out.
    struct Box {
        TRect r;
        long long area;
    };
    QList<Box> boxes;
    for (const TRect &f : faces) {
        if (f.IsEmpty())
            continue;
        const int w = f.right - f.left, h = f.bottom - f.top;
        // The stored side that is the top once the picture stands upright.
        TRect g = f;
        switch (uprightTurns & 3) {
        case 0: g.top -= h / 2, g.bottom += h / 4; break;
        case 1: g.left -= w / 2, g.right += w / 4; break;
        case 2: g.bottom += h / 2, g.top -= h / 4; break;
        case 3: g.right += w / 2, g.left -= w / 4; break;
        }
        const TRect m{std::max(0, g.left), std::max(0, g.top), std::min(width, g.right), std::min(height, g.bottom)};
        if (m.IsEmpty() || m.right - m.left > cw || m.bottom - m.top > ch)
            continue;
        boxes.append(Box{m, Area(f)});
    }
    if (boxes.isEmpty())
        return crop;
    std::stable_sort(boxes.begin(), boxes.end(), [](const Box &a, const Box &b) { return a.area > b.area; });
    if (boxes.size() > kMaxFaces)
        boxes.resize(kMaxFaces);

    // A window holding a group can slide until its left edge meets one of
    // the boxes' left edges (or the picture's right end), likewise its top:
    // those positions see every group there is.
    QList<int> lefts, tops;
    for (const Box &b : boxes) {
        lefts.append(std::min(b.r.left, width - cw));
        tops.append(std::min(b.r.top, height - ch));
    }

    int bestCount = 0;
    long long bestArea = 0;
    long long bestDistance = 0;
    TRect best = crop;
    for (int left : lefts) {
        for (int top : tops) {
            int count = 0;
            long long area = 0;
            TRect group{width, height, 0, 0};
            for (const Box &b : boxes) {
                if (!Holds(left, top, cw, ch, b.r))
                    continue;
                ++count;
                area += b.area;
                group = TRect{std::min(group.left, b.r.left), std::min(group.top, b.r.top),
                              std::max(group.right, b.r.right), std::max(group.bottom, b.r.bottom)};
            }
            if (count == 0)
                continue;
            // Of the positions holding this group, the one nearest the centre.
            const int l = Nearest(crop.left, std::max(0, group.right - cw), std::min(group.left, width - cw));
            const int t = Nearest(crop.top, std::max(0, group.bottom - ch), std::min(group.top, height - ch));
            const long long distance = std::llabs((long long)l - crop.left) + std::llabs((long long)t - crop.top);
            const bool better = count > bestCount || (count == bestCount && area > bestArea) ||
                                (count == bestCount && area == bestArea && distance < bestDistance);
            if (better) {
                bestCount = count;
                bestArea = area;
                bestDistance = distance;
                best = TRect{l, t, l + cw, t + ch};
            }
        }
    }
    return best;
}

} // namespace zv
