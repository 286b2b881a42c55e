/*
 * Loads and shows a photo's preview in steps. OpenPreview reads only the header and clears every
 * earlier picture. DecodeReduced decodes a copy fitted into a box and renders the edits and the
 * turn onto it. InstallReduced takes that copy and renders it again if the edits or the rotation
 * moved on in the meantime. Display decodes a larger detail copy when the zoom asks for more
 * pixels than the reduced copy holds. Installs, renders and turns bump m_generation, and
 * m_renderedEdits records which edit generation the display shows.
 */
#include "preview/thumb_preview_data_ex.h"

#include "imaging/imaging_library.h"
#include "imaging/print_render.h"

#include <QFileInfo>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

// The pixels are copied while locked, so the result stays valid after UnlockBits. A null image, or
// one that cannot be locked, gives a null QImage.
QImage ToQImage(const TImage &image)
{
    ZvBitmapData data{};
    if (image.IsNull() || img::LockBits(image.Handle(), uint32_t(ZV_LOCK_READ), &data) != ZV_OK)
        return QImage();
    QImage copy = QImage(static_cast<const uchar *>(data.scan0), data.width, data.height, data.stride,
                         QImage::Format_RGB32)
                      .copy();
    img::UnlockBits(image.Handle(), &data);
    return copy;
}

// Any multiple of 360, including 0, returns the image unchanged.
QImage Turned(const QImage &image, int rotation)
{
    if (image.isNull() || rotation % 360 == 0)
        return image;
    return image.transformed(QTransform().rotate(rotation));
}

} // namespace

TThumbPreviewDataEx::TThumbPreviewDataEx(const QString &path) : TThumbData(path)
{
    FastThumbnail = false;
}

TThumbPreviewDataEx::TThumbPreviewDataEx(const TThumbData &other) : TThumbData(other)
{
    FastThumbnail = false;
}

TThumbPreviewDataEx::~TThumbPreviewDataEx() = default;

bool TThumbPreviewDataEx::LoadPreview(QSize sourceBox)
{
    return OpenPreview() && InstallReduced(DecodeReduced(RenderRequest(), sourceBox));
}

bool TThumbPreviewDataEx::OpenPreview()
{
    // Every picture of a previous load is dropped first, so nothing of an earlier file can still
    // be shown. The generation bump tells viewers that the pixels changed.
    m_source.reset();
    m_fullSource.reset();
    m_fullScale = 0.0;
    m_display = QImage();
    m_fullDisplay = QImage();
    m_pending = false;
    ++m_generation;
    // The header and metadata only: the pixels are read on first need.
    const std::unique_ptr<TImage> image = TImage::FromFile(WorkPath);
    Width = image ? image->Width() : 0;
    Height = image ? image->Height() : 0;
    // Files larger than the uint32 range report UINT32_MAX.
    FileSize = uint32_t(std::min<qint64>(QFileInfo(WorkPath).size(), UINT32_MAX));
    PanX = Width / 2;
    PanY = Height / 2;
    Loaded = true;
    Ready = true;
    // Pending only when the header gave a positive size. On false, LoadPreview stops here without
    // decoding.
    m_pending = image && Width > 0 && Height > 0;
    return m_pending;
}

TThumbPreviewDataEx::TRenderRequest TThumbPreviewDataEx::RenderRequest() const
{
    TRenderRequest r;
    r.Path = WorkPath;
    r.Size = QSize(Width, Height);
    TRenderParams &p = r.Params;
    p.Width = Width;
    p.Height = Height;
    for (int i = 0; i < GetRedEyeCount(); ++i) {
        const TRect rect = GetRedEyeRect(i);
        p.RedEyeRects.append(ZvRect{rect.left, rect.top, rect.right, rect.bottom});
    }
    p.CyanRed = GetCyanRed();
    p.MagentaGreen = GetMagentaGreen();
    p.YellowBlue = GetYellowBlue();
    p.Brightness = GetBrightness();
    p.Contrast = GetContrast();
    // With no shared edits this is 0. DisplayOf compares the number stored at decode time with
    // this one to decide whether to render again.
    r.Edits = Edits ? Edits->Generation : 0;
    r.Rotation = Rotation;
    return r;
}

void TThumbPreviewDataEx::ShowPlaceholder(const QImage &picture)
{
    // A placeholder is taken only while a decode is awaited. InstallReduced replaces it.
    if (!m_pending || picture.isNull())
        return;
    m_display = picture;
    ++m_generation;
}

TPreviewPicture TThumbPreviewDataEx::DecodeReduced(const TRenderRequest &request, QSize sourceBox)
{
    TPreviewPicture picture;
    std::unique_ptr<TImage> image = TImage::FromFile(request.Path);
    if (!image || image->Width() <= 0 || image->Height() <= 0)
        return picture;
    const int boxW = std::max(sourceBox.width(), 1), boxH = std::max(sourceBox.height(), 1);
    // A file that already fits inside the box keeps its size; only larger ones are reduced while
    // decoding and then fitted.
    if (image->Width() > boxW || image->Height() > boxH) {
        image->ReduceDecode(boxW, boxH);
        image = zv::FitImage(std::move(image), boxW, boxH, false, ZV_INTERPOLATION_BICUBIC);
    }
    picture.Display = Render(*image, request.Params, request.Rotation);
    picture.Source = std::move(image);
    picture.Edits = request.Edits;
    picture.Rotation = request.Rotation;
    return picture;
}

QImage TThumbPreviewDataEx::DisplayOf(const TPreviewPicture &picture) const
{
    if (!picture.Source)
        return QImage();
    const TRenderRequest now = RenderRequest();
    // When edits and turn match, the worker's render is reused. Otherwise the kept source is
    // rendered again here with the current parameters.
    if (picture.Edits == now.Edits && picture.Rotation == now.Rotation)
        return picture.Display;
    return Render(*picture.Source, now.Params, now.Rotation);
}

bool TThumbPreviewDataEx::InstallReduced(TPreviewPicture picture)
{
    m_pending = false;
    m_display = DisplayOf(picture);
    m_source = std::move(picture.Source);
    // The current generation is recorded because DisplayOf rendered the edits as they are now.
    m_renderedEdits = Edits ? Edits->Generation : 0;
    ++m_generation;
    return HasPicture();
}

QImage TThumbPreviewDataEx::Render(const TImage &source, const TRenderParams &params, int rotation)
{
    std::unique_ptr<TImage> rendered = zv::RenderEdits(source, source.Width(), source.Height(), params);
    return Turned(rendered ? ToQImage(*rendered) : QImage(), rotation);
}

void TThumbPreviewDataEx::RenderPreview()
{
    if (!m_source)
        return;
    const TRenderRequest now = RenderRequest();
    m_renderedEdits = now.Edits;
    m_display = Render(*m_source, now.Params, Rotation);
    m_fullDisplay = m_fullSource ? Render(*m_fullSource, now.Params, Rotation) : QImage();
    ++m_generation;
}

void TThumbPreviewDataEx::Turn(int step)
{
    // While the pixels are decoded only the turn is kept: they are turned
    // when they arrive.
    if (step < 1 || step > 3 || (!HasPicture() && !m_pending))
        return;
    // Only the display pictures are turned; the sources stay unturned and Render applies Rotation.
    // For example, 270 plus step 2 gives 450 % 360 = 90.
    Rotation = (Rotation + 90 * step) % 360;
    const QTransform turn = QTransform().rotate(90 * step);
    m_display = m_display.transformed(turn);
    if (!m_fullDisplay.isNull())
        m_fullDisplay = m_fullDisplay.transformed(turn);
    ++m_generation;
}

double TThumbPreviewDataEx::ReducedScale() const
{
    // A reduced copy 1500 wide of a file 6000 wide gives 0.25.
    return m_source && Width > 0 ? double(m_source->Width()) / Width : 0.0;
}

bool TThumbPreviewDataEx::NeedsDetail(double needScale) const
{
    // No detail is needed when the reduced copy suffices, within a 0.1% tolerance, or when it is
    // already full width.
    if (needScale <= ReducedScale() * 1.001 || !m_source || m_source->Width() >= Width)
        return false;
    // Decodes again only when the kept detail is smaller than the need capped at 1. For example, a
    // need of 0.6 against a detail of 0.5 decodes, while a need of 2.0 against 1.0 does not.
    return m_fullDisplay.isNull() || m_fullScale < std::min(needScale, 1.0) * 0.999;
}

TPreviewPicture TThumbPreviewDataEx::DecodeDetail(const TRenderRequest &request, double needScale)
{
    // Decoded only as large as the zoom needs: a JPEG at half or a quarter
    // of its size decodes several times faster than in full.
    TPreviewPicture picture;
    std::unique_ptr<TImage> detail = TImage::FromFile(request.Path);
    if (!detail)
        return picture;
    // For a 6000x4000 file at 0.3, this asks for 1800x1200. At 1.0 or above, the full size is
    // decoded.
    if (needScale < 1.0)
        detail->ReduceDecode(int(std::ceil(request.Size.width() * needScale)),
                             int(std::ceil(request.Size.height() * needScale)));
    picture.Display = Render(*detail, request.Params, request.Rotation);
    picture.Source = std::move(detail);
    picture.Edits = request.Edits;
    picture.Rotation = request.Rotation;
    return picture;
}

void TThumbPreviewDataEx::InstallDetail(TPreviewPicture detail)
{
    QImage rendered = DisplayOf(detail);
    if (rendered.isNull())
        return;
    // Measured from the width actually decoded, which may differ from the requested one.
    m_fullScale = double(detail.Source->Width()) / Width;
    m_fullSource = std::move(detail.Source);
    m_fullDisplay = std::move(rendered);
    ++m_generation;
}

const QImage &TThumbPreviewDataEx::Display(double needScale)
{
    if (NeedsDetail(needScale))
        InstallDetail(DecodeDetail(RenderRequest(), needScale));
    // Shown gives the detail copy once one is installed, and otherwise the reduced one.
    return needScale <= ReducedScale() * 1.001 ? m_display : Shown();
}

void TThumbPreviewDataEx::DropFullSize()
{
    // With m_fullDisplay null, NeedsDetail reports true again for the next zoom past the reduced
    // scale.
    m_fullScale = 0.0;
    m_fullSource.reset();
    m_fullDisplay = QImage();
}

} // namespace zv
