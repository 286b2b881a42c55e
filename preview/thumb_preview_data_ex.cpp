#include "preview/thumb_preview_data_ex.h"

#include "imaging/imaging_library.h"
#include "imaging/print_render.h"

#include <QFileInfo>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace zv {

namespace {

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
    m_source.reset();
    m_fullSource.reset();
    m_fullScale = 0.0;
    m_display = QImage();
    m_fullDisplay = QImage();
    ++m_generation;
    std::unique_ptr<TImage> image = TImage::FromFile(WorkPath);
    Width = image ? image->Width() : 0;
    Height = image ? image->Height() : 0;
    FileSize = uint32_t(std::min<qint64>(QFileInfo(WorkPath).size(), UINT32_MAX));
    PanX = Width / 2;
    PanY = Height / 2;
    Loaded = true;
    Ready = true;
    if (!image || Width <= 0 || Height <= 0)
        return false;
    const int boxW = std::max(sourceBox.width(), 1), boxH = std::max(sourceBox.height(), 1);
    if (Width > boxW || Height > boxH) {
        image->ReduceDecode(boxW, boxH);
        image = zv::FitImage(std::move(image), boxW, boxH, false, ZV_INTERPOLATION_BICUBIC);
    }
    m_source = std::move(image);
    RenderPreview();
    return HasPicture();
}

QImage TThumbPreviewDataEx::Render(const TImage &source) const
{
    TRenderParams p;
    p.Width = Width;
    p.Height = Height;
    for (int i = 0; i < GetRedEyeCount(); ++i) {
        const TRect r = GetRedEyeRect(i);
        p.RedEyeRects.append(ZvRect{r.left, r.top, r.right, r.bottom});
    }
    p.CyanRed = GetCyanRed();
    p.MagentaGreen = GetMagentaGreen();
    p.YellowBlue = GetYellowBlue();
    p.Brightness = GetBrightness();
    p.Contrast = GetContrast();
    std::unique_ptr<TImage> rendered = zv::RenderEdits(source, source.Width(), source.Height(), p);
    return rendered ? ToQImage(*rendered) : QImage();
}

void TThumbPreviewDataEx::RenderPreview()
{
    if (!m_source)
        return;
    m_renderedEdits = Edits ? Edits->Generation : 0;
    m_display = Turned(Render(*m_source), Rotation);
    m_fullDisplay = m_fullSource ? Turned(Render(*m_fullSource), Rotation) : QImage();
    ++m_generation;
}

void TThumbPreviewDataEx::Turn(int step)
{
    if (step < 1 || step > 3 || !HasPicture())
        return;
    Rotation = (Rotation + 90 * step) % 360;
    const QTransform turn = QTransform().rotate(90 * step);
    m_display = m_display.transformed(turn);
    if (!m_fullDisplay.isNull())
        m_fullDisplay = m_fullDisplay.transformed(turn);
    ++m_generation;
}

double TThumbPreviewDataEx::ReducedScale() const
{
    return m_source && Width > 0 ? double(m_source->Width()) / Width : 0.0;
}

const QImage &TThumbPreviewDataEx::Display(double needScale)
{
    if (needScale <= ReducedScale() * 1.001 || !m_source || m_source->Width() >= Width)
        return m_display;
    if (m_fullDisplay.isNull() || m_fullScale < std::min(needScale, 1.0) * 0.999) {
        // Decoded only as large as the zoom needs: a JPEG at half or a
        // quarter of its size decodes several times faster than in full.
        std::unique_ptr<TImage> detail = TImage::FromFile(WorkPath);
        if (detail && needScale < 1.0)
            detail->ReduceDecode(int(std::ceil(Width * needScale)), int(std::ceil(Height * needScale)));
        QImage rendered = detail ? Turned(Render(*detail), Rotation) : QImage();
        if (rendered.isNull())
            return m_fullDisplay.isNull() ? m_display : m_fullDisplay;
        m_fullScale = double(detail->Width()) / Width;
        m_fullSource = std::move(detail);
        m_fullDisplay = std::move(rendered);
    }
    return m_fullDisplay;
}

void TThumbPreviewDataEx::DropFullSize()
{
    m_fullScale = 0.0;
    m_fullSource.reset();
    m_fullDisplay = QImage();
}

} // namespace zv
