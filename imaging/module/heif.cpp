#include "imaging/module/bitmap.h"

#include <QFile>
#include <QPainter>

#include <libheif/heif.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace zvm {

namespace {

struct ContextDeleter {
    void operator()(heif_context *c) const { heif_context_free(c); }
};
struct HandleDeleter {
    void operator()(heif_image_handle *h) const { heif_image_handle_release(h); }
};
struct ImageDeleter {
    void operator()(heif_image *i) const { heif_image_release(i); }
};
using Context = std::unique_ptr<heif_context, ContextDeleter>;
using Handle = std::unique_ptr<heif_image_handle, HandleDeleter>;
using Image = std::unique_ptr<heif_image, ImageDeleter>;

// The primary picture of a HEIF file in memory; no pixels decoded yet. The
// decoder's own size limit stays on behind the budget.
bool OpenPrimary(const uchar *data, qsizetype size, Context *context, Handle *handle)
{
    context->reset(heif_context_alloc());
    if (!*context)
        return false;
    heif_context_set_maximum_image_size_limit(context->get(), kMaxSide);
    if (heif_context_read_from_memory_without_copy(context->get(), data, size_t(size), nullptr).code !=
        heif_error_Ok)
        return false;
    heif_image_handle *primary = nullptr;
    if (heif_context_get_primary_image_handle(context->get(), &primary).code != heif_error_Ok || !primary)
        return false;
    handle->reset(primary);
    return true;
}

} // namespace

bool IsHeifData(const uchar *data, qint64 size)
{
    return size >= 12 && heif_check_filetype(data, int(std::min<qint64>(size, 64))) == heif_filetype_yes_supported;
}

ZvStatus OpenHeif(const uchar *data, qsizetype size, ZvBitmap *bitmap)
{
    Context context;
    Handle handle;
    if (!OpenPrimary(data, size, &context, &handle))
        return ZV_UNKNOWN_IMAGE_FORMAT;
    // The size as shown, after the file's own turns; checked before any
    // pixel is decoded.
    const int w = heif_image_handle_get_width(handle.get());
    const int h = heif_image_handle_get_height(handle.get());
    if (w <= 0 || h <= 0)
        return ZV_UNKNOWN_IMAGE_FORMAT;
    if (!WithinBudget(w, h))
        return ZV_PICTURE_TOO_LARGE;
    bitmap->kind = SourceKind::Heif;
    bitmap->width = w;
    bitmap->height = h;

    heif_item_id id = 0;
    if (heif_image_handle_get_list_of_metadata_block_IDs(handle.get(), "Exif", &id, 1) == 1) {
        const size_t length = heif_image_handle_get_metadata_size(handle.get(), id);
        std::vector<uint8_t> block(length);
        if (heif_image_handle_get_metadata(handle.get(), id, block.data()).code == heif_error_Ok)
            ExifFromBox(block.data(), block.size(), bitmap);
    }
    return ZV_OK;
}

namespace {

// The pixels of one image of the file (the picture or a thumbnail), turned
// as the file says, on white.
// The decoder's interleaved RGBA rows of the handle's picture, which image
// then owns; refused before decoding beyond the pixel budget.
struct Rgba {
    Image image;
    const uint8_t *pixels = nullptr;
    int stride = 0;
    int width = 0;
    int height = 0;
};

DecodeResult DecodeRgba(heif_image_handle *handle, Rgba *rgba)
{
    if (!WithinBudget(heif_image_handle_get_width(handle), heif_image_handle_get_height(handle)))
        return DecodeResult::TooLarge;
    heif_image *decoded = nullptr;
    if (heif_decode_image(handle, &decoded, heif_colorspace_RGB, heif_chroma_interleaved_RGBA, nullptr).code !=
        heif_error_Ok)
        return DecodeResult::Failed;
    rgba->image.reset(decoded);
    rgba->pixels = heif_image_get_plane_readonly(decoded, heif_channel_interleaved, &rgba->stride);
    rgba->width = heif_image_get_width(decoded, heif_channel_interleaved);
    rgba->height = heif_image_get_height(decoded, heif_channel_interleaved);
    if (!rgba->pixels || rgba->width <= 0 || rgba->height <= 0 || !WithinBudget(rgba->width, rgba->height))
        return DecodeResult::Failed;
    return DecodeResult::Ok;
}

DecodeResult DecodeHandle(heif_image_handle *handle, QImage *out)
{
    Rgba rgba;
    if (const DecodeResult result = DecodeRgba(handle, &rgba); result != DecodeResult::Ok)
        return result;
    const uint8_t *pixels = rgba.pixels;
    const int stride = rgba.stride, iw = rgba.width, ih = rgba.height;
    // Without an alpha plane the fourth byte is filler: a plain swizzle to
    // RGB32, no compositing over white.
    const QImage::Format format =
        heif_image_handle_has_alpha_channel(handle) ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
    QImage img = OnWhite(QImage(pixels, iw, ih, stride, format));
    if (img.isNull())
        return DecodeResult::Failed;
    *out = std::move(img);
    return DecodeResult::Ok;
}

// The file mapped, its primary picture opened, for one call.
template <typename Fn>
DecodeResult WithPrimary(const QString &path, Fn &&fn)
{
    QFile file;
    if (!OpenRegular(path, &file))
        return DecodeResult::Failed;
    const Mapping mapping(file);
    if (!mapping.data())
        return DecodeResult::Failed;
    Context context;
    Handle handle;
    if (!OpenPrimary(mapping.data(), mapping.size(), &context, &handle))
        return DecodeResult::Failed;
    return fn(handle.get());
}

} // namespace

DecodeResult DecodeHeif(const QString &path, QImage *out)
{
    return WithPrimary(path, [out](heif_image_handle *primary) { return DecodeHandle(primary, out); });
}

DecodeResult DecodeHeifScaled(const QString &path, QSize scaled, QImage *out)
{
    return WithPrimary(path, [&](heif_image_handle *primary) {
        if (!WithinBudget(heif_image_handle_get_width(primary), heif_image_handle_get_height(primary)))
            return DecodeResult::TooLarge;
        // See-through parts must meet the white before they are mixed.
        if (heif_image_handle_has_alpha_channel(primary))
            return DecodeResult::HeaderRefused;
        Rgba rgba;
        if (const DecodeResult result = DecodeRgba(primary, &rgba); result != DecodeResult::Ok)
            return result;
        const uint8_t *pixels = rgba.pixels;
        const int stride = rgba.stride, iw = rgba.width, ih = rgba.height;
        // The resampler mixes each byte of a pixel alike, so it reads the
        // decoder's rows in place, whatever their channel order.
        QImage small = ResampleRows(
            iw, ih, [&](int y) { return pixels + qsizetype(y) * stride; }, scaled.width(), scaled.height());
        if (small.isNull())
            return DecodeResult::Failed;
        small.reinterpretAsFormat(QImage::Format_RGBX8888);
        *out = small.convertToFormat(QImage::Format_RGB32);
        return out->isNull() ? DecodeResult::Failed : DecodeResult::Ok;
    });
}

DecodeResult DecodeHeifThumbnail(const QString &path, int fw, int fh, QImage *out)
{
    return WithPrimary(path, [&](heif_image_handle *primary) {
        const int count = heif_image_handle_get_number_of_thumbnails(primary);
        if (count <= 0)
            return DecodeResult::HeaderRefused;
        std::vector<heif_item_id> ids(static_cast<size_t>(count));
        heif_image_handle_get_list_of_thumbnail_IDs(primary, ids.data(), count);
        const double aspect = double(heif_image_handle_get_width(primary)) / heif_image_handle_get_height(primary);
        for (const heif_item_id id : ids) {
            heif_image_handle *found = nullptr;
            if (heif_image_handle_get_thumbnail(primary, id, &found).code != heif_error_Ok || !found)
                continue;
            Handle thumb(found);
            const int tw = heif_image_handle_get_width(thumb.get());
            const int th = heif_image_handle_get_height(thumb.get());
            // What a phone stores for its gallery: small, the picture's shape,
            // large enough for the box.
            if (tw < fw || th < fh || tw > kMaxEmbeddedSide || th > kMaxEmbeddedSide || th <= 0 ||
                std::abs(double(tw) / th / aspect - 1.0) >= 0.03)
                continue;
            if (DecodeHandle(thumb.get(), out) == DecodeResult::Ok)
                return DecodeResult::Ok;
        }
        return DecodeResult::HeaderRefused;
    });
}

QImage OnWhite(const QImage &img)
{
    if (!img.hasAlphaChannel())
        return img.format() == QImage::Format_RGB32 ? img : img.convertToFormat(QImage::Format_RGB32);
    // Paper is white: what is see-through prints as paper.
    QImage flat(img.size(), QImage::Format_RGB32);
    if (flat.isNull())
        return flat;
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, img);
    painter.end();
    return flat;
}

} // namespace zvm
