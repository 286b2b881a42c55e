/*
 * Draws one photo in a widget: the gradient background, the picture fitted or zoomed through a
 * TViewTransform, an overlay hook for subclasses and a row of information labels at the bottom.
 * SetPhoto builds a TThumbPreviewDataEx that the widget owns. Its pixels are either loaded at
 * once, or fetched by two TPreviewDecoder workers: one for a screen-sized copy and, on zoom, one
 * for a larger copy. Their callbacks install the pixels and repaint. paintEvent asks Transform()
 * for the mapping on each paint, so pan, zoom, turn, margins and label rows all come from the
 * photo's fields and the widget size.
 */
#include "preview/image_preview.h"

#include "base/string_table.h"
#include "photos/thumb_data.h"
#include "preview/preview_strings.h"

#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QResizeEvent>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

constexpr int kInfoPadding = 2;
constexpr int kInfoSpacing = 2;
constexpr QRgb kInfoFill = 0xB4C8C8C8;
constexpr QRgb kInfoPen = 0xC8141414;

int Channel(int v, double factor)
{
    return int(v * factor) & 0xFF;
}

} // namespace

void FillPreviewGradient(QPainter &painter, const QRect &rect, QColor colour, int opacity)
{
    // The gradient runs along a 60-degree direction: dx 0.5, dy about 0.866 on screen, where y
    // grows downward.
    const double angle = 60.0 * M_PI / 180.0;
    const double dx = std::cos(angle), dy = std::sin(angle);
    // This is the projection of the rectangle's diagonal on that direction, so the end colour
    // falls exactly on the bottom-right corner; a 200 x 100 rect gives 100 + 86.6 = 186.6.
    const double length = rect.width() * dx + rect.height() * dy;
    const QPointF start = rect.topLeft();
    QLinearGradient gradient(start, start + QPointF(dx, dy) * length);
    gradient.setColorAt(0, QColor(Channel(colour.red(), 1.4), Channel(colour.green(), 1.4),
                                  Channel(colour.blue(), 1.4), opacity));
    gradient.setColorAt(1, QColor(Channel(colour.red(), 0.6), Channel(colour.green(), 0.6),
                                  Channel(colour.blue(), 0.6), opacity));
    painter.fillRect(rect, gradient);
}

QFont PreviewLabelFont()
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(11);
    font.setBold(true);
    return font;
}

void PaintLabelBox(QPainter &painter, const QRect &box, const QString &text, QColor fill)
{
    // save and restore leave the caller's pen, brush and font as they were after the box is drawn.
    painter.save();
    painter.setPen(QPen(QColor::fromRgba(kInfoPen), 1));
    painter.setBrush(fill);
    // Shrinking by one pixel keeps the 1-pixel outline inside box, so neighbouring boxes do not
    // overlap.
    painter.drawRect(box.adjusted(0, 0, -1, -1));
    painter.setPen(Qt::black);
    painter.setFont(PreviewLabelFont());
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}

QSize LabelBoxSize(const QString &text)
{
    const QFontMetrics metrics(PreviewLabelFont());
    // Width is the text advance plus padding on both sides plus two pixels for the outline, so
    // text 40 pixels wide gives a 46-pixel box; height is the font height plus padding above and
    // below.
    return QSize(metrics.horizontalAdvance(text) + 2 * kInfoPadding + 2, metrics.height() + 2 * kInfoPadding);
}

TImagePreview::TImagePreview(QWidget *parent)
    : QWidget(parent), m_decoder(new TPreviewDecoder(this)), m_detailDecoder(new TPreviewDecoder(this))
{
    // The background cache covers every pixel in paintEvent, so Qt need not clear the widget
    // before painting.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAccessibleName(LoadString(kStrPreviewName));
}

TImagePreview::~TImagePreview() = default;

bool TImagePreview::SetPhoto(TThumbData *item, bool share)
{
    // Fit and zoom carry over from the photo shown before; the first photo starts fitted at zoom
    // 1.
    const bool fit = m_photo ? m_photo->FitToWindow : true;
    const float zoom = m_photo ? m_photo->Zoom : 1.0f;
    // Both decoders are cancelled before the old photo is released, because their callbacks hold a
    // raw pointer to it; Cancel drops those callbacks, so none can run on a freed photo.
    m_decoder->Cancel();
    m_detailDecoder->Cancel();
    // No larger copy is pending any more, so the next DisplayFor asks for one from scratch.
    m_detailAsked = 0.0;
    m_photo.reset();
    m_sourceItem = item;
    m_scaledCache = QImage();
    if (!item) {
        update();
        return false;
    }
    // With share the copy is built from the item itself; otherwise only the path is taken and the
    // name is copied after.
    m_photo = share ? std::make_unique<TThumbPreviewDataEx>(*item) : std::make_unique<TThumbPreviewDataEx>(item->WorkPath);
    if (!share)
        m_photo->DisplayName = item->DisplayName;
    m_photo->FitToWindow = fit;
    m_photo->Zoom = zoom;
    // Without workers the pixels are loaded here, for SourceBox(), before the first paint.
    if (!m_decodeOnWorker) {
        m_photo->LoadPreview(SourceBox());
    } else if (m_photo->OpenPreview()) {
        TThumbPreviewDataEx *photo = m_photo.get();
        // The grid's thumbnail, scaled, until the pixels arrive: when it
        // looks as this photo will (same turn, same edits).
        const bool sameEdits = share || !item->Edits || !item->Edits->Modified;
        // The placeholder is used only when turn and edits agree, so the grid image never briefly
        // shows another turn or colour.
        if (item->Rotation == photo->Rotation && sameEdits)
            photo->ShowPlaceholder(item->DisplayImage());
        // Decoded for the picture as it is shown now, not for the whole
        // screen: a quarter-size JPEG decode often suffices then. A larger
        // view asks for a larger copy (DisplayFor) and is sharpened when it
        // arrives.
        const QSizeF shown = QSizeF(PictureBox().size()) * devicePixelRatioF();
        int fw = 0, fh = 0;
        FitSize(photo->Width, photo->Height, int(shown.width()), int(shown.height()), &fw, &fh);
        // An explicit source box always wins. Otherwise the fitted size is used when FitSize gave
        // a positive one, and SourceBox() is the fallback.
        const bool given = m_sourceBox.isValid() && !m_sourceBox.isEmpty();
        const QSize box = !given && fw > 0 && fh > 0 ? QSize(fw, fh) : SourceBox();
        // The render request is taken now, on the window thread, and kept inside the decode lambda
        // together with the box.
        m_decoder->Request([request = photo->RenderRequest(), box] { return TThumbPreviewDataEx::DecodeReduced(request, box); },
                           [this, photo](TPreviewPicture picture) {
                               // The decoder forgets its request when the photo goes.
                               photo->InstallReduced(std::move(picture));
                               PictureArrived();
                           });
    }
    update();
    return true;
}

bool TImagePreview::PictureShown() const
{
    // True only when a photo is set, its pixels are not pending and neither decoder still awaits
    // an answer.
    return m_photo && !m_photo->Pending() && !m_decoder->IsBusy() && !m_detailDecoder->IsBusy();
}

void TImagePreview::PictureArrived()
{
    // The fitted-view cache was scaled from older pixels, so it is dropped before the repaint.
    m_scaledCache = QImage();
    update();
    emit pictureDecoded();
}

const QImage &TImagePreview::DisplayFor(const TViewTransform &t)
{
    // Without workers the photo renders a copy for this scale synchronously.
    if (!m_decodeOnWorker)
        return m_photo->Display(t.Scale());
    const double scale = t.Scale();
    if (m_photo->NeedsDetail(scale)) {
        // Detail is asked for at scale 1 at most, the file's full size; a zoom of 4 asks for 1.
        const double asked = std::min(scale, 1.0);
        // A new request goes out when none is running, or when the zoom now needs clearly more
        // than the running one; the 0.999 factor absorbs rounding. With 0.5 under way, a zoom to
        // 0.8 replaces it (0.5 < 0.7992), while a zoom back to 0.4 lets it finish.
        if (!m_detailDecoder->IsBusy() || m_detailAsked < asked * 0.999) {
            m_detailAsked = asked;
            TThumbPreviewDataEx *photo = m_photo.get();
            m_detailDecoder->Request(
                [request = photo->RenderRequest(), scale] { return TThumbPreviewDataEx::DecodeDetail(request, scale); },
                [this, photo](TPreviewPicture picture) {
                    m_detailAsked = 0.0;
                    photo->InstallDetail(std::move(picture));
                    PictureArrived();
                });
        }
    }
    // At or below the reduced copy's scale, with a 0.1% margin for rounding, Display(0.0) is
    // drawn; larger scales draw Shown().
    return scale <= m_photo->ReducedScale() * 1.001 ? m_photo->Display(0.0) : m_photo->Shown();
}

QSize TImagePreview::SourceBox() const
{
    // A box set with SetSourceBox is used as given.
    if (m_sourceBox.isValid() && !m_sourceBox.isEmpty())
        return m_sourceBox;
    QSize box = size();
    // Otherwise the box is the larger of the widget and its screen (or the primary screen when the
    // widget has none), and never below 640 x 480; a 300 x 200 widget on a 1920 x 1080 screen
    // decodes for 1920 x 1080.
    if (const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen())
        box = box.expandedTo(s->size());
    return box.expandedTo(QSize(640, 480));
}

float TImagePreview::GetZoom() const
{
    if (!m_photo)
        return 1.0f;
    // While fitting, the stored Zoom is not used: the transform's actual scale is returned, or 1
    // when the transform is invalid.
    if (m_photo->FitToWindow) {
        const TViewTransform t = Transform();
        return t.IsValid() ? float(t.Scale()) : 1.0f;
    }
    return m_photo->Zoom;
}

void TImagePreview::SetZoom(float zoom)
{
    if (!m_photo)
        return;
    if (!(std::fabs(zoom) >= kFitZoomThreshold)) { // NaN fits too
        m_photo->FitToWindow = true;
        // Centring the pan makes a later zoom start from the middle of the picture.
        m_photo->PanX = m_photo->Width / 2;
        m_photo->PanY = m_photo->Height / 2;
        // A fitted view needs no larger copy, so the full-size pixels and any pending detail
        // decode are dropped.
        m_photo->DropFullSize();
        m_detailDecoder->Cancel();
        m_detailAsked = 0.0;
    } else {
        m_photo->FitToWindow = false;
        // Negative values count by their magnitude: -2 zooms to 2.
        m_photo->Zoom = std::min(std::fabs(zoom), kMaxZoom);
    }
    update();
}

void TImagePreview::Pan(int dx, int dy)
{
    if (!m_photo)
        return;
    // Pan limits use the picture's size as turned on screen when a transform exists, else the
    // unturned size.
    const QSize turned = Transform().IsValid() ? Transform().Turned() : QSize(m_photo->Width, m_photo->Height);
    // Widening to long long keeps PanX + dx from overflowing int before the clamp; ClampPan then
    // limits the result using the picture's width and its turned width.
    m_photo->PanX = ClampPan(int(std::clamp<long long>((long long)m_photo->PanX + dx, INT_MIN, INT_MAX)),
                             m_photo->Width, turned.width());
    m_photo->PanY = ClampPan(int(std::clamp<long long>((long long)m_photo->PanY + dy, INT_MIN, INT_MAX)),
                             m_photo->Height, turned.height());
    update();
}

void TImagePreview::RotateImage(int step)
{
    if (!m_photo)
        return;
    // Turn changes the photo's Rotation, which Transform() reads on the next paint.
    m_photo->Turn(step);
    update();
}

void TImagePreview::RefreshPhoto()
{
    if (!m_photo)
        return;
    // Re-renders the display from the photo's current edits.
    m_photo->RenderPreview();
    update();
}

void TImagePreview::SetMargins(int margin)
{
    // Negative margins count as 0.
    m_margin = std::max(margin, 0);
    update();
}

void TImagePreview::SetShowInfo(bool show)
{
    m_showInfo = show;
    update();
}

QRect TImagePreview::InfoArea(QStringList *texts, QList<QRect> *boxes) const
{
    // The margined widget area; the labels sit on its bottom edge.
    const QRect box = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    // Hidden info or no photo gives an empty rect, which PictureBox treats as no label row.
    if (!m_showInfo || !m_photo)
        return QRect();
    QStringList t;
    // Name, pixel size, and file size in kB rounded up, so 1025 bytes shows as 2.
    t << m_photo->DisplayName << QString::asprintf(LoadString(kStrInfoSize).toUtf8().constData(), int(m_photo->Width), int(m_photo->Height))
      << QString::asprintf(LoadString(kStrInfoKb).toUtf8().constData(), int((qint64(m_photo->FileSize) + 1023) / 1024));
    int x = box.left();
    QRect area;
    for (const QString &text : t) {
        const QSize s = LabelBoxSize(text);
        // Boxes are bottom-aligned to the margined area and laid out left to right, kInfoSpacing
        // apart; area is their union.
        const QRect r(x, box.bottom() + 1 - s.height(), s.width(), s.height());
        if (boxes)
            boxes->append(r);
        area |= r;
        x += s.width() + kInfoSpacing;
    }
    if (texts)
        *texts = t;
    return area;
}

QRect TImagePreview::PictureBox() const
{
    QRect box = rect().adjusted(m_margin, m_margin, -m_margin, -m_margin);
    // TopReserve lets a subclass keep label rows above the picture.
    box.setTop(box.top() + TopReserve());
    const QRect info = InfoArea(nullptr, nullptr);
    // The picture ends kInfoSpacing above the label row.
    if (!info.isEmpty())
        box.setBottom(info.top() - 1 - kInfoSpacing);
    return box;
}

TViewTransform TImagePreview::Transform() const
{
    // Without pixels or a pending decode the transform is invalid, and callers skip drawing.
    if (!HasPicture())
        return TViewTransform();
    return TViewTransform(QSize(m_photo->Width, m_photo->Height), m_photo->Rotation, PictureBox(),
                          m_photo->FitToWindow, m_photo->Zoom, m_photo->PanX, m_photo->PanY);
}

const QImage &TImagePreview::ShadeImage(int opacity)
{
    // Opacity 220 has its own cache and any other value shares the second one; a cache is rebuilt
    // only when the widget size has changed.
    QImage &cache = opacity == 220 ? m_shade220 : m_shade150;
    if (cache.size() != size()) {
        cache = QImage(size(), QImage::Format_ARGB32_Premultiplied);
        cache.fill(Qt::transparent);
        QPainter p(&cache);
        // Source mode writes the gradient's alpha as it is, instead of blending it over the
        // transparent fill.
        p.setCompositionMode(QPainter::CompositionMode_Source);
        FillPreviewGradient(p, cache.rect(), m_background, opacity);
    }
    return cache;
}

void TImagePreview::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    // Only the fitted-view cache is dropped here; the background and shade caches check their own
    // size when used.
    m_scaledCache = QImage();
}

void TImagePreview::PaintPicture(QPainter &painter, const TViewTransform &t)
{
    const QImage &display = DisplayFor(t);
    if (display.isNull())
        return;
    // A fitted picture is scaled once and reused until the target size or the photo's Generation
    // changes, so repaints do not rescale.
    if (m_photo->FitToWindow) {
        const QRect target = t.Target().toRect();
        if (m_scaledCache.size() != target.size() || m_scaledGeneration != m_photo->Generation() ||
            m_scaledCache.isNull()) {
            // No scaling is done when the display already has the target size.
            m_scaledCache = display.size() == target.size()
                                ? display
                                : display.scaled(target.size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            m_scaledGeneration = m_photo->Generation();
        }
        painter.drawImage(target.topLeft(), m_scaledCache);
        return;
    }
    painter.save();
    // Clipping keeps a zoomed picture out of the margins and the label rows.
    painter.setClipRect(PictureBox());
    // Nearest neighbour: the zoomed view shows the pixels as they are.
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    const QRectF target = t.Target();
    const QRectF visible = target.intersected(QRectF(PictureBox()));
    if (!visible.isEmpty()) {
        // Only the visible part of the picture is scaled.
        const double sx = display.width() / target.width(), sy = display.height() / target.height();
        // sx and sy are display pixels per screen pixel: a 2000-pixel display over a 4000-pixel
        // target gives 0.5, so a visible part starting 1000 screen pixels into the target reads
        // from source x 500.
        const QRectF source((visible.left() - target.left()) * sx, (visible.top() - target.top()) * sy,
                            visible.width() * sx, visible.height() * sy);
        painter.drawImage(visible, display, source);
    }
    painter.restore();
}

// The base view draws nothing over the picture.
void TImagePreview::PaintOverlay(QPainter &, const TViewTransform &) {}

void TImagePreview::SetEmptyText(const QString &text)
{
    m_emptyText = text;
    update();
}

void TImagePreview::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The gradient is rendered once per widget size; opaque RGB32 suits the opaque-paint
    // attribute.
    if (m_backgroundCache.size() != size()) {
        m_backgroundCache = QImage(size(), QImage::Format_RGB32);
        QPainter p(&m_backgroundCache);
        FillPreviewGradient(p, m_backgroundCache.rect(), m_background, 255);
    }
    painter.drawImage(0, 0, m_backgroundCache);
    // The empty text appears only when there is no photo at all, not while one is decoding.
    if (!m_photo && !m_emptyText.isEmpty()) {
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        painter.drawText(rect().adjusted(16, 16, -16, -16), Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    }
    if (!HasPicture())
        return;
    // Edits changed through a shared item are applied here, before the picture is drawn.
    if (m_photo->EditsStale())
        m_photo->RenderPreview();
    const TViewTransform t = Transform();
    if (t.IsValid()) {
        PaintPicture(painter, t);
        PaintOverlay(painter, t);
    }
    QStringList texts;
    QList<QRect> boxes;
    // Labels are drawn last, over the picture and the overlay.
    if (!InfoArea(&texts, &boxes).isEmpty())
        for (int i = 0; i < texts.size(); ++i)
            PaintLabelBox(painter, boxes[i], texts[i], QColor::fromRgba(kInfoFill));
}

} // namespace zv
