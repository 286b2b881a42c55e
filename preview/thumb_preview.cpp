/*
 * Extends the photo preview with tools for an ordered photo: a crop frame per print format with
 * its labels and quality marker, a red-eye box, the colour dialog, and the view commands, keys and
 * mouse handling that drive them. m_toolMode selects the tool. m_cropFormat and m_frame hold the
 * format and frame size the crop is shown for, and GetCropRect derives the crop from them and the
 * photo's stored format info. Each change goes through m_editor and is announced with
 * editsChanged, once per drag, key press or command. The tool is dropped when the photo is found
 * unordered (on SetPhoto, paint or a command) and by any zoom other than fit.
 */
#include "preview/thumb_preview.h"

#include "base/settings.h"
#include "base/string_table.h"
#include "preview/image_color_edit_dlg.h"
#include "preview/preview_commands.h"
#include "preview/preview_strings.h"
#include "records/default_crop.h"
#include "records/price_list.h"
#include "ui_logic/red_eye_box.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr int kLabelSpacing = 2;
constexpr int kLabelRowGap = 4;
constexpr int kMarker = 7; // quality marker square in the current format's label
constexpr QRgb kLabelFill = 0xB4C8C8C8;

// Quality 1, 2 and 3 map to green, yellow and red, matching the good, medium and poor texts;
// anything else is white.
QColor QualityColour(int quality)
{
    switch (quality) {
    case 1: return QColor(0, 255, 0);
    case 2: return QColor(255, 255, 0);
    case 3: return QColor(255, 0, 0);
    default: return QColor(255, 255, 255);
    }
}

Qt::CursorShape TrackerCursor(TCropHit part)
{
    switch (part) {
    case TCropHit::TopLeft:
    case TCropHit::BottomRight: return Qt::SizeFDiagCursor;
    case TCropHit::TopRight:
    case TCropHit::BottomLeft: return Qt::SizeBDiagCursor;
    case TCropHit::Top:
    case TCropHit::Bottom: return Qt::SizeVerCursor;
    case TCropHit::Left:
    case TCropHit::Right: return Qt::SizeHorCursor;
    case TCropHit::Inside: return Qt::SizeAllCursor;
    default: return Qt::ArrowCursor;
    }
}

// TRect's right and bottom lie one past the last pixel: {10, 20, 110, 70} becomes a 100 x 50 QRect
// at (10, 20).
QRect ToQRect(const TRect &r)
{
    return QRect(r.left, r.top, r.right - r.left, r.bottom - r.top);
}

} // namespace

TThumbPreview::TThumbPreview(QWidget *parent) : TImagePreview(parent)
{
    // Tracking lets the cursor change over labels, handles and the red-eye box without a button
    // held.
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    SetEmptyText(LoadString(kStrClickForPreview));
}

TThumbPreview::~TThumbPreview() = default;

void TThumbPreview::KeepPlacementInUserSettings()
{
    // The preview then owns its Settings object, and m_settings, which is passed to the colour
    // dialog, points at it.
    m_userSettings = std::make_unique<Settings>();
    m_settings = m_userSettings.get();
}

void TThumbPreview::SetPriceList(const TPriceList *list)
{
    m_priceList = list;
    update();
}

bool TThumbPreview::FormatSize(int format, int *width, int *height) const
{
    if (!m_priceList || !m_priceList->IsValidIndex(format))
        return false;
    // GetAt is read only after IsValidIndex; width and height are written even when one of them is
    // 0 and false is returned.
    const _format &f = m_priceList->GetAt(format);
    *width = f.width;
    *height = f.height;
    return f.width > 0 && f.height > 0;
}

bool TThumbPreview::IsOrdered() const
{
    // A photo counts as ordered while it has at least one format position.
    return m_photo && m_photo->GetFirstFormatPosition() != 0;
}

int TThumbPreview::FirstFormat() const
{
    intptr_t pos = m_photo ? m_photo->GetFirstFormatPosition() : 0;
    if (!pos)
        return -1;
    int format = -1, quantity = 0;
    // Only the first format is read; its quantity is ignored.
    m_photo->GetNextFormat(pos, format, quantity);
    return format;
}

bool TThumbPreview::HasCroppableFormat() const
{
    if (!m_photo)
        return false;
    intptr_t pos = m_photo->GetFirstFormatPosition();
    while (pos) {
        int format = -1, quantity = 0, w = 0, h = 0;
        m_photo->GetNextFormat(pos, format, quantity);
        if (FormatSize(format, &w, &h))
            return true;
    }
    return false;
}

bool TThumbPreview::SetPhoto(TThumbData *item, bool share)
{
    const bool result = TImagePreview::SetPhoto(item, share);
    // A tool stays only for a photo that can use it.
    if (!HasPicture() || !IsOrdered())
        m_toolMode = kToolNone;
    m_dragPart = TCropHit::None;
    // In crop mode the frame is rebuilt for the new photo's formats and size; otherwise this call
    // does nothing.
    ShowCropFrame(m_cropFormat, false, true);
    // The red-eye box is resized for the new photo's dimensions.
    if (m_toolMode == kToolRedEye)
        SetRedEyeMode(true);
    UpdateAccessibleText();
    return result;
}

void TThumbPreview::SetZoom(float zoom)
{
    // Any zoom other than fit ends the tool and brings back the idle crop shade.
    if (std::fabs(zoom) >= kFitZoomThreshold) {
        m_toolMode = kToolNone;
        m_showCropIdle = true;
    }
    TImagePreview::SetZoom(zoom);
}

void TThumbPreview::ShowCropFrame(int format, bool forceDefault, bool landscape)
{
    if (m_toolMode != kToolCrop || !m_photo)
        return;
    ApplyCropFrame(format, forceDefault, landscape);
    UpdateAccessibleText();
    update();
}

void TThumbPreview::ApplyCropFrame(int format, bool forceDefault, bool landscape)
{
    // A format that is not in the order falls back to the first ordered one.
    if (m_photo->GetQuantity(format) == 0)
        format = FirstFormat();
    int fw = 0, fh = 0;
    _FormatInfo *info = m_photo->GetFormatInfo(format);
    // Format -1, missing info or no size leaves no frame: m_cropFormat becomes -1 and m_frame
    // empty, which GetCropRect treats as no crop.
    if (format < 0 || !info || !FormatSize(format, &fw, &fh)) {
        // A format without a size has no frame to fit.
        m_cropFormat = -1;
        m_frame = QSize();
        return;
    }
    m_cropFormat = format;
    if (forceDefault) {
        // A chosen orientation: the caller stores its crop through the editor.
        m_frame = CropFrameSize(fw, fh, landscape);
    } else if (info->HasCropRect && !info->CropRect.IsEmpty()) {
        // The customer's crop keeps its own orientation, so that resizing
        // it keeps its aspect ratio.
        const int cw = info->CropRect.right - info->CropRect.left;
        const int ch = info->CropRect.bottom - info->CropRect.top;
        // A square stored crop takes the orientation argument; otherwise wider than tall means
        // landscape.
        m_frame = CropFrameSize(fw, fh, cw == ch ? landscape : cw > ch);
    } else {
        // Only shown: the default is computed where the print takes it from,
        // and nothing is stored until the customer moves the frame.
        m_frame = DefaultCropFrame(m_photo->Width, m_photo->Height, fw, fh);
    }
}

void TThumbPreview::SetRedEyeMode(bool on)
{
    if (on && m_photo) {
        m_toolMode = kToolRedEye;
        // The box starts at the picture's top-left corner; mouse movement then places it.
        const QSize s = RedEyeBoxSize(m_photo->Width, m_photo->Height);
        m_redEyeBox = TRect{0, 0, s.width(), s.height()};
    } else if (!on) {
        m_toolMode = kToolNone;
    }
    // The idle crop shade is hidden while red-eye is on; switching on without a photo still hides
    // it but leaves the tool unchanged.
    m_showCropIdle = !on;
    update();
}

TRect TThumbPreview::GetCropRect() const
{
    if (!m_photo || m_cropFormat < 0)
        return TRect{};
    const _FormatInfo *info = m_photo->GetFormatInfo(m_cropFormat);
    if (!info)
        return TRect{};
    // A stored, non-empty crop wins; otherwise the default for the current frame is computed but
    // not stored.
    if (info->HasCropRect && !info->CropRect.IsEmpty())
        return info->CropRect;
    return m_photo->DefaultCrop(m_frame);
}

void TThumbPreview::SetCropRect(const TRect &r)
{
    const _FormatInfo *info = m_photo ? m_photo->GetFormatInfo(m_cropFormat) : nullptr;
    // An unchanged stored crop is not written again, so no edit is recorded.
    if (!info || (info->CropRect == r && info->HasCropRect))
        return;
    m_editor->SetCropRect(*m_photo, m_cropFormat, r);
    // m_dragChanged collects changes, so that the mouse release or KeyCrop emits editsChanged only
    // once.
    m_dragChanged = true;
    UpdateAccessibleText();
    update();
}

QRect TThumbPreview::TrackerRect() const
{
    const TViewTransform t = Transform();
    const TRect crop = GetCropRect();
    if (!t.IsValid() || crop.IsEmpty())
        return QRect();
    return t.ToScreen(ToQRect(crop));
}

int TThumbPreview::CropQuality() const
{
    int fw = 0, fh = 0;
    if (!FormatSize(m_cropFormat, &fw, &fh))
        return 0;
    // 0 when the current format has no size.
    return CropPrintQuality(GetCropRect(), fw, fh);
}

QList<TThumbPreview::Label> TThumbPreview::LayoutLabels() const
{
    QList<Label> labels;
    if (m_toolMode != kToolCrop || !HasPicture())
        return labels;
    const int m = Margin();
    const QRect box = rect().adjusted(m, m, -m, -m);
    // Format labels flow from the left, the orientation labels sit at the
    // right; a label that would run into another goes a row down, so that
    // each is read whole in a small picture too. One wider than the picture
    // is left out.
    const int rowStep = LabelBoxSize(QStringLiteral("Ag")).height() + kLabelSpacing;
    int x = box.left();
    int top = box.top();
    intptr_t pos = m_photo->GetFirstFormatPosition();
    while (pos) {
        int format = -1, quantity = 0;
        m_photo->GetNextFormat(pos, format, quantity);
        const QString name = m_priceList && m_priceList->IsValidIndex(format) ? m_priceList->GetAt(format).name
                                                                               : QString::number(format);
        QSize s = LabelBoxSize(name);
        s.rwidth() += kMarker + 4;
        // A label wraps only when it is not first on its row, so a label wider than the row still
        // gets a row of its own.
        if (x > box.left() && x + s.width() > box.right() + 1) {
            x = box.left();
            top += rowStep;
        }
        // Keys: a format label is format * 65536 + 1 (format 5 gives 327681, and key / 65536 gives
        // 5 back); 2 is portrait and 3 is landscape.
        labels.append(Label{format * 65536 + 1, QRect(QPoint(x, top), s), name});
        x += s.width() + kLabelSpacing;
    }
    const QString landscape = LoadString(kStrLandscape), portrait = LoadString(kStrPortrait);
    const QSize ls = LabelBoxSize(landscape), ps = LabelBoxSize(portrait);
    const int right = box.right() + 1;
    // The orientation labels join the last format row when both fit right of it: with right at
    // 500, landscape 80 and portrait 70 wide, x must be at most 348.
    if (right - ls.width() - kLabelSpacing - ps.width() >= x) {
        const QRect lr(QPoint(right - ls.width(), top), ls);
        labels.append(Label{2, QRect(QPoint(lr.left() - kLabelSpacing - ps.width(), top), ps), portrait});
        labels.append(Label{3, lr, landscape});
    } else if (ls.width() + kLabelSpacing + ps.width() <= box.width()) {
        // Otherwise both go one row down, provided the pair fits the width.
        top += rowStep;
        const QRect lr(QPoint(right - ls.width(), top), ls);
        labels.append(Label{2, QRect(QPoint(lr.left() - kLabelSpacing - ps.width(), top), ps), portrait});
        labels.append(Label{3, lr, landscape});
    } else {
        // Otherwise each gets its own row, and one wider than the area is left out.
        for (const auto& [key, text, size] : {std::tuple{2, portrait, ps}, std::tuple{3, landscape, ls}}) {
            top += rowStep;
            if (size.width() <= box.width())
                labels.append(Label{key, QRect(QPoint(right - size.width(), top), size), text});
        }
    }
    return labels;
}

QMap<int, QRect> TThumbPreview::LabelMap() const
{
    QMap<int, QRect> map;
    // QMap::insert replaces, so a repeated key keeps its last rect.
    for (const Label &l : LayoutLabels())
        map.insert(l.key, l.rect);
    return map;
}

int TThumbPreview::TopReserve() const
{
    // Only the crop tool with a picture reserves room; in an 800-pixel-wide widget the reserve is
    // the label height + 4 + 8.
    if (m_toolMode != kToolCrop || !HasPicture())
        return 0;
    // Room for the tracker's handles above a frame at the picture's top.
    return LabelBoxSize(QStringLiteral("Ag")).height() + kLabelRowGap + std::max(3, width() / 100);
}

void TThumbPreview::PaintCrop(QPainter &painter, const TViewTransform &t, const TRect &crop, int opacity,
                              bool tracker)
{
    // The visible part of the picture; shading never goes beyond it.
    const QRect picture = t.Target().toRect().intersected(PictureBox());
    const QRect frame = t.ToScreen(ToQRect(crop));
    const QImage &shade = ShadeImage(opacity);
    const QRect f = frame.intersected(picture);
    // Four shade strips: full-height columns left and right of the frame, and pieces above and
    // below it within the frame's columns.
    const QRect areas[] = {
        QRect(QPoint(picture.left(), picture.top()), QPoint(f.left() - 1, picture.bottom())),
        QRect(QPoint(f.right() + 1, picture.top()), QPoint(picture.right(), picture.bottom())),
        QRect(QPoint(f.left(), picture.top()), QPoint(f.right(), f.top() - 1)),
        QRect(QPoint(f.left(), f.bottom() + 1), QPoint(f.right(), picture.bottom())),
    };
    // The shade image covers the whole widget, so the same rectangle serves as its source and the
    // gradient lines up with the background.
    for (const QRect &a : areas)
        if (a.isValid() && !a.isEmpty())
            painter.drawImage(a.topLeft(), shade, a);
    if (!tracker)
        return;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    // A white line under a black dotted one stays visible on light and dark pictures.
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    painter.drawRect(frame.adjusted(0, 0, -1, -1));
    // Handles are hs pixels square: 8 in an 800-pixel-wide widget, and never less than 3.
    const int hs = std::max(3, width() / 100);
    // r and b are one past the frame's last column and row, so the handles sit just outside the
    // corners and the edge midpoints.
    const int l = frame.left(), tp = frame.top(), r = frame.left() + frame.width(), b = frame.top() + frame.height();
    const int mx = (l + r) / 2, my = (tp + b) / 2;
    const QPoint handles[] = {{l - hs, tp - hs}, {r, tp - hs},  {r, b},           {l - hs, b},
                              {mx - hs / 2, tp - hs}, {r, my - hs / 2}, {mx - hs / 2, b}, {l - hs, my - hs / 2}};
    painter.setPen(QPen(Qt::white, 1));
    painter.setBrush(Qt::black);
    for (const QPoint &h : handles)
        painter.drawRect(QRect(h, QSize(hs, hs)).adjusted(0, 0, -1, -1));
    painter.restore();
}

void TThumbPreview::PaintOverlay(QPainter &painter, const TViewTransform &t)
{
    if (!m_photo)
        return;
    // The photo left the order (its last print removed) while a tool was on.
    if (m_toolMode != kToolNone && !IsOrdered()) {
        m_toolMode = kToolNone;
        m_dragPart = TCropHit::None;
    }
    if (m_toolMode == kToolCrop) {
        const TRect crop = GetCropRect();
        if (!crop.IsEmpty())
            PaintCrop(painter, t, crop, 220, true);
        const int quality = CropQuality();
        for (const Label &l : LayoutLabels()) {
            // The current format's label is highlighted and carries the quality marker.
            const bool current = l.key == m_cropFormat * 65536 + 1;
            QColor fill = QColor::fromRgba(kLabelFill);
            if (current) {
                fill = palette().color(QPalette::Active, QPalette::Highlight);
                fill.setAlpha(0xB4);
            }
            if (l.key != 2 && l.key != 3) {
                // Text right of a square that shows the crop's print quality.
                PaintLabelBox(painter, l.rect, QString(), fill);
                // The box is painted empty first; the name is then drawn right of the marker's
                // room, kMarker + 4 pixels in.
                painter.save();
                painter.setFont(PreviewLabelFont());
                painter.setPen(Qt::black);
                painter.drawText(l.rect.adjusted(kMarker + 4, 0, 0, 0), Qt::AlignCenter, l.text);
                if (current) {
                    const QRect mark(l.rect.left() + 3, l.rect.center().y() - kMarker / 2, kMarker, kMarker);
                    painter.setPen(QColor::fromRgba(0xC8141414));
                    painter.setBrush(QualityColour(quality));
                    painter.drawRect(mark);
                }
                painter.restore();
            } else {
                PaintLabelBox(painter, l.rect, l.text, fill);
            }
        }
    } else if (m_toolMode == kToolNone && m_showCropIdle && IsOrdered()) {
        // The idle view shades the crop of the first ordered format.
        const int keep = m_cropFormat;
        // m_cropFormat and m_frame are switched to the first format only to read its crop, then
        // restored.
        ApplyCropFrame(FirstFormat(), false, true);
        const TRect crop = GetCropRect();
        ApplyCropFrame(keep, false, true);
        if (!crop.IsEmpty())
            PaintCrop(painter, t, crop, 150, false);
    } else if (m_toolMode == kToolRedEye && !m_redEyeBox.IsEmpty()) {
        painter.save();
        painter.setBrush(Qt::NoBrush);
        const QRect box = t.ToScreen(ToQRect(m_redEyeBox));
        painter.setPen(QPen(Qt::white, 1));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
        painter.drawRect(box.adjusted(0, 0, -1, -1));
        painter.restore();
    }
}

void TThumbPreview::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // Other buttons, and a view without a picture, go to the base widget.
    if (event->button() != Qt::LeftButton || !HasPicture())
        return TImagePreview::mousePressEvent(event);
    const TViewTransform t = Transform();
    if (m_toolMode == kToolCrop) {
        for (const Label &l : LayoutLabels()) {
            if (!l.rect.contains(pos))
                continue;
            if (l.key == 2 || l.key == 3) {
                // A chosen orientation is the customer's crop: it goes with
                // the order even if the frame is not dragged afterwards.
                ShowCropFrame(m_cropFormat, true, l.key == 3);
                // The default crop for the chosen orientation is stored for the current format.
                if (m_cropFormat >= 0)
                    m_editor->SetCropRect(*m_photo, m_cropFormat, m_photo->DefaultCrop(m_frame));
                emit editsChanged();
            } else {
                // A format label switches the frame to the format decoded from its key.
                ShowCropFrame(l.key / 65536, false, true);
            }
            return;
        }
        const TCropHit part = HitTestTracker(TrackerRect(), pos, std::max(3, width() / 100));
        if (part != TCropHit::None && t.IsValid()) {
            m_dragPart = part;
            // The start crop and the start point in picture coordinates; later moves are measured
            // from them.
            m_dragStartRect = GetCropRect();
            m_dragStartPicture = t.ToPicture(event->position());
            m_dragChanged = false;
        }
        return;
    }
    if (m_toolMode == kToolRedEye) {
        // Clicks outside the picture are ignored.
        if (!IsOrdered() || !t.IsValid() || !t.Target().contains(event->position()))
            return;
        // RedEyeBoxAt places a box of the current size at the click point, for this photo's size.
        m_redEyeBox = RedEyeBoxAt(t.ToPicture(event->position()), QSize(m_redEyeBox.right - m_redEyeBox.left,
                                                                          m_redEyeBox.bottom - m_redEyeBox.top),
                                  m_photo->Width, m_photo->Height);
        // An empty box means there is nothing to correct.
        if (m_redEyeBox.IsEmpty())
            return;
        m_editor->AddRedEyeRect(*m_photo, m_redEyeBox);
        RefreshPhoto();
        emit editsChanged();
        return;
    }
    // A left press in a zoomed view without a tool starts panning.
    if (!m_photo->FitToWindow) {
        m_panning = true;
        m_lastPos = pos;
        setCursor(Qt::SizeAllCursor);
    }
}

void TThumbPreview::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const TViewTransform t = Transform();
    if (m_dragPart != TCropHit::None && t.IsValid() && m_photo) {
        // Measured from the press, so that slow motion at a large scale is
        // not lost to rounding and a refused step costs nothing later.
        const QPointF d = t.ToPicture(event->position()) - m_dragStartPicture;
        // The clamp keeps lround's result within int.
        const int dx = int(std::lround(std::clamp(d.x(), -1e9, 1e9)));
        const int dy = int(std::lround(std::clamp(d.y(), -1e9, 1e9)));
        // TCropFrame works in picture pixels, with the photo size and the current frame size.
        const TCropFrame frame(m_photo->Width, m_photo->Height, m_frame);
        // For a handle, PicturePart maps the part seen on screen to the side of the unturned
        // picture; when Resize returns nothing the crop stays as it was.
        if (m_dragPart == TCropHit::Inside) {
            SetCropRect(frame.Move(m_dragStartRect, dx, dy));
        } else if (const auto r = frame.Resize(m_dragStartRect, PicturePart(m_dragPart, m_photo->Rotation), dx, dy)) {
            SetCropRect(*r);
        }
        return;
    }
    if (m_panning) {
        // Panning is incremental, measured from the last position.
        Pan(pos.x() - m_lastPos.x(), pos.y() - m_lastPos.y());
        m_lastPos = pos;
        return;
    }
    // The red-eye box follows the mouse inside the picture and is applied only on a click.
    if (m_toolMode == kToolRedEye && t.IsValid() && t.Target().contains(event->position())) {
        m_redEyeBox = RedEyeBoxAt(t.ToPicture(event->position()), QSize(m_redEyeBox.right - m_redEyeBox.left,
                                                                          m_redEyeBox.bottom - m_redEyeBox.top),
                                  m_photo->Width, m_photo->Height);
        update();
    }
    UpdateCursor(pos);
}

void TThumbPreview::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_dragPart != TCropHit::None) {
        m_dragPart = TCropHit::None;
        // A drag that changed the crop announces it once, on release.
        if (m_dragChanged)
            emit editsChanged();
        m_dragChanged = false;
    }
    if (m_panning) {
        m_panning = false;
        unsetCursor();
    }
    UpdateCursor(event->position().toPoint());
}

void TThumbPreview::UpdateCursor(QPoint pos)
{
    // Outside crop mode the cursor is reset, unless panning holds the move cursor.
    if (m_toolMode != kToolCrop) {
        if (!m_panning)
            unsetCursor();
        return;
    }
    for (const Label &l : LayoutLabels()) {
        if (l.rect.contains(pos)) {
            setCursor(Qt::SizeAllCursor);
            return;
        }
    }
    // Handles are hit-tested with the same size PaintCrop draws them at.
    const TCropHit part = HitTestTracker(TrackerRect(), pos, std::max(3, width() / 100));
    if (part == TCropHit::None)
        unsetCursor();
    else
        setCursor(TrackerCursor(part));
}

QPointF TThumbPreview::PictureDelta(QPointF screenDelta) const
{
    const TViewTransform t = Transform();
    if (!t.IsValid())
        return QPointF();
    const QPointF c = t.Target().center();
    // Measuring between two points around the target's centre gives the motion in picture space
    // for the current scale and turn.
    return t.ToPicture(c + screenDelta) - t.ToPicture(c);
}

void TThumbPreview::KeyCrop(int key, bool resize, int step)
{
    QPointF screen;
    switch (key) {
    case Qt::Key_Left: screen = QPointF(-step, 0); break;
    case Qt::Key_Right: screen = QPointF(step, 0); break;
    case Qt::Key_Up: screen = QPointF(0, -step); break;
    // Down is the only remaining key passed here.
    default: screen = QPointF(0, step); break;
    }
    const QPointF d = PictureDelta(screen);
    // At least one picture pixel, so that a key always moves the frame.
    auto whole = [](double v) {
        if (std::abs(v) < 1e-9)
            return 0;
        // 0.3 becomes 1, 2.4 becomes 2, and -2.6 becomes -3.
        return int(v > 0 ? std::max(1.0, std::round(v)) : std::min(-1.0, std::round(v)));
    };
    const int dx = whole(d.x()), dy = whole(d.y());
    const TRect crop = GetCropRect();
    if (crop.IsEmpty())
        return;
    const TCropFrame frame(m_photo->Width, m_photo->Height, m_frame);
    if (!resize) {
        SetCropRect(frame.Move(crop, dx, dy));
    } else {
        // The right edge for left/right, the bottom edge for up/down, as seen.
        const TCropHit seen = screen.x() != 0 ? TCropHit::Right : TCropHit::Bottom;
        if (const auto r = frame.Resize(crop, PicturePart(seen, m_photo->Rotation), dx, dy))
            SetCropRect(*r);
    }
    // SetCropRect set m_dragChanged only if the crop really changed.
    if (m_dragChanged) {
        m_dragChanged = false;
        emit editsChanged();
    }
}

void TThumbPreview::keyPressEvent(QKeyEvent *event)
{
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
        HandleCommand(kCmdZoomIn);
        return;
    case Qt::Key_Minus:
        HandleCommand(kCmdZoomOut);
        return;
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        if (m_toolMode == kToolCrop && HasPicture() && m_cropFormat >= 0) {
            // Shift moves 10 screen pixels instead of 1; Ctrl resizes instead of moving.
            const int step = (event->modifiers() & Qt::ShiftModifier) ? 10 : 1;
            KeyCrop(event->key(), event->modifiers() & Qt::ControlModifier, step);
            return;
        }
        if (m_toolMode == kToolNone && m_photo && !m_photo->FitToWindow) {
            // Without a tool, arrows pan a zoomed view by 10 pixels, or 50 with Shift; Left and Up
            // add to the pan, while Right and Down subtract.
            const int step = (event->modifiers() & Qt::ShiftModifier) ? 50 : 10;
            Pan(event->key() == Qt::Key_Left ? step : event->key() == Qt::Key_Right ? -step : 0,
                event->key() == Qt::Key_Up ? step : event->key() == Qt::Key_Down ? -step : 0);
            return;
        }
        break;
    default:
        break;
    }
    TImagePreview::keyPressEvent(event);
}

void TThumbPreview::StartCrop(int format)
{
    if (!m_photo)
        return;
    // The view is fitted first; SetZoom(0) does not end tools, so the tool set below stays.
    SetZoom(0);
    m_toolMode = kToolCrop;
    m_showCropIdle = true;
    // A format that was not given, or is not ordered, is replaced.
    if (format < 0 || m_photo->GetQuantity(format) == 0) {
        // The first ordered format that has a size to fit.
        format = FirstFormat();
        intptr_t pos = m_photo->GetFirstFormatPosition();
        while (pos) {
            int f = -1, quantity = 0, w = 0, h = 0;
            m_photo->GetNextFormat(pos, f, quantity);
            if (FormatSize(f, &w, &h)) {
                format = f;
                break;
            }
        }
    }
    ShowCropFrame(format, false, true);
}

void TThumbPreview::EditColors()
{
    TImageColorEditDlg dialog(m_photo.get(), this, m_settings);
    // exec runs an event loop, so the photo may be gone when it returns; in that case nothing is
    // applied.
    if (dialog.exec() != QDialog::Accepted || !m_photo)
        return;
    const TThumbPreviewDataEx *after = dialog.AfterPhoto();
    TColorLevels levels;
    levels.cyanRed = after->GetCyanRed();
    levels.magentaGreen = after->GetMagentaGreen();
    levels.yellowBlue = after->GetYellowBlue();
    levels.brightness = after->GetBrightness();
    levels.contrast = after->GetContrast();
    // The five levels go through the editor as one change, then the display is re-rendered.
    m_editor->SetColors(*m_photo, levels);
    RefreshPhoto();
    emit editsChanged();
}

bool TThumbPreview::HandleCommand(int id)
{
    switch (id) {
    // Unknown ids return false so the caller can handle them; known ones return true even when
    // disabled.
    case kCmdRotateLeft: case kCmdRotateRight: case kCmdZoomIn: case kCmdZoomOut: case kCmdActualSize:
    case kCmdFitSize: case kCmdCrop: case kCmdRedEye: case kCmdColorEdit: case kCmdRestore:
        break;
    default:
        return false;
    }
    // A tool left on for a photo that has left the order is dropped before the check.
    if (m_toolMode != kToolNone && !IsOrdered())
        m_toolMode = kToolNone;
    if (!IsCommandEnabled(id))
        return true;
    switch (id) {
    // A left turn is three clockwise quarter turns.
    case kCmdRotateLeft: RotateImage(3); break;
    case kCmdRotateRight: RotateImage(1); break;
    // Each step scales by 10%: fitted at 0.25, Zoom In sets 0.275, which leaves fitting and so
    // ends any tool.
    case kCmdZoomIn: SetZoom(GetZoom() * 1.1f); break;
    // A zoom out that falls below the fit threshold goes back to fitting.
    case kCmdZoomOut: SetZoom(GetZoom() * 0.9f); break;
    case kCmdActualSize: SetZoom(1.0f); break;
    case kCmdFitSize: SetZoom(0.0f); break;
    case kCmdCrop:
        if (m_toolMode == kToolCrop) {
            m_toolMode = kToolNone;
            m_dragPart = TCropHit::None;
        } else {
            StartCrop();
        }
        break;
    case kCmdRedEye:
        // Entering red-eye fits the picture first; leaving keeps the zoom.
        if (m_toolMode != kToolRedEye)
            SetZoom(0.0f);
        SetRedEyeMode(m_toolMode != kToolRedEye);
        break;
    case kCmdColorEdit: EditColors(); break;
    case kCmdRestore:
        m_editor->ResetEdits(*m_photo);
        RefreshPhoto();
        emit editsChanged();
        break;
    }
    // The cursor is refreshed for the new tool at the current mouse position.
    UpdateCursor(mapFromGlobal(QCursor::pos()));
    update();
    return true;
}

bool TThumbPreview::IsCommandEnabled(int id) const
{
    const bool shown = isVisible() && HasPicture();
    switch (id) {
    case kCmdRotateLeft: case kCmdRotateRight: case kCmdZoomIn: case kCmdZoomOut: case kCmdActualSize:
    case kCmdFitSize:
        return shown;
    case kCmdCrop: return shown && IsOrdered() && HasCroppableFormat();
    case kCmdRedEye: return shown && IsOrdered();
    case kCmdColorEdit: return shown && IsOrdered() && m_colorEditAllowed;
    // Restore needs no picture, only a visible view and an ordered photo.
    case kCmdRestore: return isVisible() && IsOrdered();
    default: return false;
    }
}

bool TThumbPreview::IsCommandChecked(int id) const
{
    // A tool shows as checked only while the photo is ordered.
    if (id == kCmdCrop)
        return m_toolMode == kToolCrop && IsOrdered();
    if (id == kCmdRedEye)
        return m_toolMode == kToolRedEye && IsOrdered();
    return false;
}

void TThumbPreview::UpdateAccessibleText()
{
    if (m_toolMode != kToolCrop || m_cropFormat < 0) {
        setAccessibleDescription(QString());
        return;
    }
    const int q = CropQuality();
    // Indexed by quality; entry 0 is never used, because the check below admits only 1 to 3.
    const int ids[] = {0, kStrQualityGood, kStrQualityMedium, kStrQualityPoor};
    if (q >= 1 && q <= 3)
        setAccessibleDescription(QString::asprintf(LoadString(kStrCropQuality).toUtf8().constData(),
                                                   LoadString(ids[q]).toUtf8().constData()));
}

} // namespace zv
