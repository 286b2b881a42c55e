#include "imaging/module/bitmap.h"

#include <webp/decode.h>

#include <cstring>

namespace zvm {

bool IsWebPData(const uchar *data, qint64 size)
{
    return size >= 16 && std::memcmp(data, "RIFF", 4) == 0 && std::memcmp(data + 8, "WEBP", 4) == 0;
}

DecodeResult DecodeWebPScaled(const uchar *data, qsizetype size, QSize scaled, QImage *out)
{
    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return DecodeResult::Failed;
    // Animations go to the general reader, which shows the first frame.
    if (WebPGetFeatures(data, size_t(size), &config.input) != VP8_STATUS_OK || config.input.has_animation)
        return DecodeResult::HeaderRefused;
    if (!WithinBudget(config.input.width, config.input.height))
        return DecodeResult::TooLarge;
    // The decoder scales while it decodes: the whole picture never exists.
    QImage img(scaled, QImage::Format_ARGB32);
    if (img.isNull())
        return DecodeResult::Failed;
    config.options.use_scaling = 1;
    config.options.scaled_width = scaled.width();
    config.options.scaled_height = scaled.height();
    config.output.colorspace = MODE_BGRA; // ARGB32 in memory order
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = img.bits();
    config.output.u.RGBA.stride = int(img.bytesPerLine());
    config.output.u.RGBA.size = size_t(img.sizeInBytes());
    const VP8StatusCode status = WebPDecode(data, size_t(size), &config);
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return DecodeResult::Failed;
    // Opaque pictures come with 0xff in the fourth byte, as RGB32 wants.
    if (!config.input.has_alpha)
        img.reinterpretAsFormat(QImage::Format_RGB32);
    *out = OnWhite(img);
    return out->isNull() ? DecodeResult::Failed : DecodeResult::Ok;
}

} // namespace zvm
