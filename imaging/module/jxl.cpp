/*
 * Reads JPEG XL files held in memory in two ways: a header pass that records the shown size and
 * the first Exif box without decoding any pixel, and a full decode of the first frame into an
 * RGB32 picture laid on white. Both passes get their decoder from Start, which subscribes to the
 * wanted events and hands over the whole mapping at once. Each pass checks the pixel budget when
 * the basic info arrives, before a pixel buffer exists. The Exif bytes go through ExifFromBox,
 * which drops the orientation tag because the decoder already turns the picture.
 */
#include "imaging/module/bitmap.h"

#include <QFile>

#include <jxl/decode.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace zvm {

namespace {

struct DecoderDeleter {
    void operator()(JxlDecoder *d) const { JxlDecoderDestroy(d); }
};
using Decoder = std::unique_ptr<JxlDecoder, DecoderDeleter>;

// An EXIF block larger than this is no camera's.
constexpr size_t kMaxExifBox = 4 << 20;

// The size as shown: the decoder turns the picture as its header says.
QSize ShownSize(const JxlBasicInfo &info)
{
    // Orientations from transpose upwards swap the axes: a 4000x3000 codestream with such a tag
    // shows as 3000x4000.
    const bool swapped = info.orientation >= JXL_ORIENT_TRANSPOSE;
    return swapped ? QSize(int(info.ysize), int(info.xsize)) : QSize(int(info.xsize), int(info.ysize));
}

bool Fits(const JxlBasicInfo &info)
{
    // Stored rather than shown sides are enough, since the budget bounds each side by the same
    // limit and their product, which a swap leaves unchanged.
    return WithinBudget(info.xsize, info.ysize);
}

Decoder Start(const uchar *data, qsizetype size, int events)
{
    Decoder decoder(JxlDecoderCreate(nullptr));
    if (!decoder || JxlDecoderSubscribeEvents(decoder.get(), events) != JXL_DEC_SUCCESS ||
        JxlDecoderSetInput(decoder.get(), data, size_t(size)) != JXL_DEC_SUCCESS)
        return {};
    // All bytes are already given, so the decoder is told no more will come.
    JxlDecoderCloseInput(decoder.get());
    return decoder;
}

} // namespace

bool IsJxlData(const uchar *data, qint64 size)
{
    const JxlSignature signature = JxlSignatureCheck(data, size_t(std::min<qint64>(size, 12)));
    return signature == JXL_SIG_CODESTREAM || signature == JXL_SIG_CONTAINER;
}

ZvStatus OpenJxl(const uchar *data, qsizetype size, ZvBitmap *bitmap)
{
    Decoder decoder = Start(data, size, JXL_DEC_BASIC_INFO | JXL_DEC_BOX);
    if (!decoder)
        return ZV_UNKNOWN_IMAGE_FORMAT;
    // Together with the decompressed type asked for below, a compressed Exif box is reported as
    // "Exif" and delivered as plain bytes.
    JxlDecoderSetDecompressBoxes(decoder.get(), JXL_TRUE);
    bool sized = false;
    std::vector<uint8_t> exif;
    bool inExif = false;
    // The boxes are read to the end of the file, the pixels never.
    for (;;) {
        const JxlDecoderStatus status = JxlDecoderProcessInput(decoder.get());
        if (status == JXL_DEC_BASIC_INFO) {
            JxlBasicInfo info;
            if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS)
                return ZV_UNKNOWN_IMAGE_FORMAT;
            // Checked before any pixel is decoded.
            if (!Fits(info))
                return ZV_PICTURE_TOO_LARGE;
            const QSize shown = ShownSize(info);
            bitmap->width = shown.width();
            bitmap->height = shown.height();
            sized = true;
        } else if (status == JXL_DEC_BOX || status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
            if (inExif) {
                // The release returns the unused tail of the buffer: with 65536 bytes lent and
                // 1000 written, it returns 64536 and exif shrinks to 1000.
                const size_t left = JxlDecoderReleaseBoxBuffer(decoder.get());
                exif.resize(exif.size() - left);
                inExif = false;
            }
            if (status == JXL_DEC_BOX_NEED_MORE_OUTPUT) {
                // The block grows in steps up to its bound.
                if (exif.size() >= kMaxExifBox)
                    break;
                const size_t used = exif.size();
                // Doubling from 64 KiB: a full 65536-byte buffer grows to 131072, and only the new
                // half is lent, so bytes already written stay in place; growth stops at
                // kMaxExifBox.
                exif.resize(std::min(kMaxExifBox, std::max<size_t>(used * 2, 65536)));
                JxlDecoderSetBoxBuffer(decoder.get(), exif.data() + used, exif.size() - used);
                inExif = true;
                continue;
            }
            JxlBoxType type;
            // Only while exif is still empty, so only the first Exif box is collected.
            if (exif.empty() && JxlDecoderGetBoxType(decoder.get(), type, JXL_TRUE) == JXL_DEC_SUCCESS &&
                std::memcmp(type, "Exif", 4) == 0) {
                exif.resize(65536);
                JxlDecoderSetBoxBuffer(decoder.get(), exif.data(), exif.size());
                inExif = true;
            }
        } else if (status == JXL_DEC_SUCCESS) {
            break;
        } else {
            // Broken after the header: the header is all we need here, the
            // decode will say whether the pixels are there.
            if (status != JXL_DEC_ERROR && status != JXL_DEC_NEED_MORE_INPUT)
                return ZV_UNKNOWN_IMAGE_FORMAT;
            break;
        }
    }
    // The loop can end with a buffer still lent; the unwritten tail is trimmed as above.
    if (inExif)
        exif.resize(exif.size() - JxlDecoderReleaseBoxBuffer(decoder.get()));
    // No basic info means no readable header, whatever boxes were seen.
    if (!sized)
        return ZV_UNKNOWN_IMAGE_FORMAT;
    bitmap->kind = SourceKind::Jxl;
    ExifFromBox(exif.data(), exif.size(), bitmap);
    return ZV_OK;
}

DecodeResult DecodeJxl(const QString &path, QImage *out)
{
    QFile file;
    if (!OpenRegular(path, &file))
        return DecodeResult::Failed;
    const Mapping mapping(file);
    if (!mapping.data())
        return DecodeResult::Failed;
    DecodeResult result = DecodeResult::Failed;
    QImage img;
    bool alpha = false;
    // When Start fails, result stays Failed.
    if (Decoder decoder = Start(mapping.data(), mapping.size(), JXL_DEC_BASIC_INFO | JXL_DEC_FULL_IMAGE)) {
        // RGBA, eight bits, whatever the file holds (grey comes as RGB).
        const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
        for (bool done = false; !done;) {
            switch (JxlDecoderProcessInput(decoder.get())) {
            case JXL_DEC_BASIC_INFO: {
                JxlBasicInfo info;
                if (JxlDecoderGetBasicInfo(decoder.get(), &info) != JXL_DEC_SUCCESS) {
                    done = true;
                    break;
                }
                if (!Fits(info)) {
                    result = DecodeResult::TooLarge;
                    done = true;
                    break;
                }
                alpha = info.alpha_bits > 0;
                // Shaped as shown, because the decoder delivers pixels already turned.
                img = QImage(ShownSize(info), QImage::Format_RGBA8888);
                if (img.isNull())
                    done = true;
                break;
            }
            case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
                size_t needed = 0;
                // An RGBA8888 row is exactly four bytes per pixel, so the sizes agree only when
                // the decoder's output matches the shown shape: 3000x4000 needs 48,000,000 bytes.
                if (img.isNull() || JxlDecoderImageOutBufferSize(decoder.get(), &format, &needed) != JXL_DEC_SUCCESS ||
                    needed != size_t(img.sizeInBytes()) ||
                    JxlDecoderSetImageOutBuffer(decoder.get(), &format, img.bits(), needed) != JXL_DEC_SUCCESS)
                    done = true;
                break;
            }
            case JXL_DEC_FULL_IMAGE:
                // The first frame is the picture; an animation shows it.
                result = DecodeResult::Ok;
                done = true;
                break;
            // Errors and any other event end the loop, leaving result Failed, or TooLarge if it
            // was already set.
            default:
                done = true;
                break;
            }
        }
    }
    if (result != DecodeResult::Ok)
        return result;
    // Without alpha the fourth byte is filler; read as RGBX, OnWhite only converts the picture and
    // does no compositing.
    if (!alpha)
        img.reinterpretAsFormat(QImage::Format_RGBX8888);
    *out = OnWhite(img);
    return out->isNull() ? DecodeResult::Failed : DecodeResult::Ok;
}

} // namespace zvm
