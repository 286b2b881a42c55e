/*
 * Wraps one imaging-module bitmap handle in TImage: each method forwards to an img:: call and
 * stores that call's result in the mutable m_status, so LastStatus reports the latest call even
 * after const methods such as Width. Failures give neutral values: 0 for sizes, no picture for
 * copies, a null QImage or false for pixel access. Draw and Grey lock the pixels read-only, wrap
 * them in a QImage view and unlock afterwards. The destructor frees the handle exactly once, since
 * copying is deleted.
 */
#include "imaging/image.h"

#include "imaging/imaging_library.h"

#include <QFile>
#include <QImage>
#include <QPainter>

#include <vector>

namespace zv {

TImage::TImage(ZvBitmap *handle, ZvStatus status) : m_handle(handle), m_status(status) {}

TImage::~TImage()
{
    if (m_handle)
        img::DisposeImage(m_handle);
}

// A module answer of ZV_OK that still leaves the handle null is reported as ZV_GENERIC_ERROR, so a
// caller never sees ZV_OK without also getting a picture.
std::unique_ptr<TImage> TImage::FromFile(const QString &path, ZvStatus *status)
{
    ZvBitmap *handle = nullptr;
    const QByteArray utf8 = path.toUtf8();
    const ZvStatus result = img::CreateBitmapFromFile(utf8.constData(), &handle);
    if (status)
        *status = result == ZV_OK && !handle ? ZV_GENERIC_ERROR : result;
    if (result != ZV_OK || !handle)
        return nullptr;
    return std::make_unique<TImage>(handle, result);
}

bool IsDecodable(const QString &path)
{
    // The temporary picture is dropped straight away, and its destructor frees the handle.
    return TImage::FromFile(path) != nullptr;
}

std::unique_ptr<TImage> TImage::Create(int width, int height)
{
    ZvBitmap *handle = nullptr;
    const ZvStatus status = img::CreateBitmapFromScan0(int32_t(width), int32_t(height), int32_t(0),
                                                       int32_t(ZV_PIXEL_FORMAT_32BPP_RGB), static_cast<void *>(nullptr),
                                                       &handle);
    if (status != ZV_OK || !handle)
        return nullptr;
    return std::make_unique<TImage>(handle, status);
}

int TImage::Width() const
{
    uint32_t w = 0;
    // A missing handle still overwrites m_status with ZV_GENERIC_ERROR, and any failure gives a
    // width of 0.
    m_status = m_handle ? img::GetImageWidth(m_handle, &w) : ZV_GENERIC_ERROR;
    return m_status == ZV_OK ? int(w) : 0;
}

int TImage::Height() const
{
    uint32_t h = 0;
    m_status = m_handle ? img::GetImageHeight(m_handle, &h) : ZV_GENERIC_ERROR;
    return m_status == ZV_OK ? int(h) : 0;
}

std::unique_ptr<TImage> TImage::Clone() const
{
    if (!m_handle)
        return nullptr;
    ZvBitmap *handle = nullptr;
    // Width() and Height() run first and each overwrite m_status; the assignment then leaves the
    // clone call's own result in m_status.
    m_status = img::CloneBitmapAreaI(int32_t(0), int32_t(0), int32_t(Width()), int32_t(Height()),
                                     int32_t(ZV_PIXEL_FORMAT_32BPP_RGB), m_handle, &handle);
    if (m_status != ZV_OK || !handle)
        return nullptr;
    // The copy starts out with the constructor's default status, ZV_OK.
    return std::make_unique<TImage>(handle);
}

std::unique_ptr<TImage> TImage::Thumbnail(int width, int height) const
{
    if (!m_handle || width <= 0 || height <= 0)
        return nullptr;
    ZvBitmap *handle = nullptr;
    m_status = img::GetImageThumbnail(m_handle, uint32_t(width), uint32_t(height), &handle);
    if (m_status != ZV_OK || !handle)
        return nullptr;
    return std::make_unique<TImage>(handle);
}

ZvStatus TImage::ReduceDecode(int width, int height)
{
    // Bad sizes are refused here and recorded as ZV_INVALID_PARAMETER without reaching the module.
    if (!m_handle || width <= 0 || height <= 0)
        return m_status = ZV_INVALID_PARAMETER;
    return m_status = img::ReduceBitmapDecode(m_handle, uint32_t(width), uint32_t(height));
}

ZvStatus TImage::RotateFlip(int step)
{
    return m_status = m_handle ? img::ImageRotateFlip(m_handle, int32_t(step)) : ZV_GENERIC_ERROR;
}

ZvStatus TImage::DrawImageRect(const TImage &source, int x, int y, int width, int height, int interpolationMode)
{
    if (!m_handle || !source.m_handle)
        return m_status = ZV_GENERIC_ERROR;
    return m_status = img::DrawImageRectI(m_handle, source.m_handle, int32_t(x), int32_t(y), int32_t(width),
                                          int32_t(height), int32_t(interpolationMode));
}

bool TImage::Draw(QPainter &painter, const QRect &target, int interpolationMode) const
{
    if (!m_handle)
        return false;
    ZvBitmapData data{};
    m_status = img::LockBits(m_handle, uint32_t(ZV_LOCK_READ), &data);
    if (m_status != ZV_OK)
        return false;
    // A view on the module's pixels, no copy.
    const QImage view(static_cast<const uchar *>(data.scan0), data.width, data.height, data.stride,
                      QImage::Format_RGB32);
    // Saving and restoring the painter keeps the smoothing hint from leaking into the caller's
    // later drawing.
    painter.save();
    painter.setRenderHint(QPainter::SmoothPixmapTransform, interpolationMode != ZV_INTERPOLATION_LOW_QUALITY);
    painter.drawImage(target, view);
    painter.restore();
    // The view points into the locked pixels, so the unlock has to wait until drawImage has
    // finished with them.
    img::UnlockBits(m_handle, &data);
    return true;
}

int TImage::UprightTurns() const
{
    constexpr uint32_t kOrientation = 0x0112; // IFD0 tag, group code 0
    uint32_t size = 0;
    // The buffer needs room for the item header plus at least two value bytes; a smaller size
    // means there is no usable orientation.
    if (!m_handle || img::GetPropertyItemSize(m_handle, kOrientation, &size) != ZV_OK ||
        size < sizeof(ZvPropertyItem) + 2)
        return 0;
    std::vector<uint8_t> buffer(size);
    auto *item = reinterpret_cast<ZvPropertyItem *>(buffer.data());
    if (img::GetPropertyItem(m_handle, kOrientation, size, item) != ZV_OK || item->length < 2)
        return 0;
    const auto *v = static_cast<const uint8_t *>(item->value);
    // The value is read as two little-endian bytes, so bytes 06 00 give 6 and one quarter turn.
    // Values 3 and 8 give 2 and 3; 1, the mirrored values and anything else give 0.
    switch (v[0] | (v[1] << 8)) {
    case 6: return 1;
    case 3: return 2;
    case 8: return 3;
    default: return 0;
    }
}

QImage TImage::Grey() const
{
    if (!m_handle)
        return {};
    ZvBitmapData data{};
    m_status = img::LockBits(m_handle, uint32_t(ZV_LOCK_READ), &data);
    if (m_status != ZV_OK)
        return {};
    const QImage view(static_cast<const uchar *>(data.scan0), data.width, data.height, data.stride,
                      QImage::Format_RGB32);
    // convertToFormat makes its own copy, so the result still holds valid pixels after the unlock
    // below.
    QImage grey = view.convertToFormat(QImage::Format_Grayscale8);
    img::UnlockBits(m_handle, &data);
    return grey;
}

ZvStatus TImage::Save(const QString &path, const ZvGuid &encoder, int quality)
{
    if (!m_handle)
        return m_status = ZV_GENERIC_ERROR;
    // The single quality parameter points at this local, which stays alive until SaveImageToFile
    // returns.
    int32_t value = quality;
    ZvEncoderParameters params{};
    params.count = 1;
    params.parameter[0] = {ZV_ENCODER_QUALITY, 1, ZV_VALUE_TYPE_LONG, &value};
    const QByteArray utf8 = path.toUtf8();
    return m_status = img::SaveImageToFile(m_handle, utf8.constData(), &encoder,
                                           static_cast<const ZvEncoderParameters *>(&params));
}

ZvStatus TImage::ApplyRedEye(const ZvRect &area)
{
    return m_status = m_handle ? img::ApplyRedEyeCorrection(m_handle, area) : ZV_GENERIC_ERROR;
}

ZvStatus TImage::ApplyColorBalance(int cyanRed, int magentaGreen, int yellowBlue)
{
    return m_status = m_handle ? img::ApplyColorBalance(m_handle, cyanRed, magentaGreen, yellowBlue)
                               : ZV_GENERIC_ERROR;
}

ZvStatus TImage::ApplyBrightnessContrast(int brightness, int contrast)
{
    return m_status = m_handle ? img::ApplyBrightnessContrast(m_handle, brightness, contrast) : ZV_GENERIC_ERROR;
}

} // namespace zv
