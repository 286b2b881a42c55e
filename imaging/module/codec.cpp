#include "imaging/module/bitmap.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QSaveFile>

#include <turbojpeg.h>
// The general decoder's interface, for the one thing the fast one cannot:
// stopping a progressive file after its first scans.
#include <jpeglib.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <csetjmp>
#include <cstring>
#include <memory>

namespace zvm {

namespace {

struct TjHandle {
    tjhandle handle = nullptr;
    explicit TjHandle(bool compress) : handle(compress ? tjInitCompress() : tjInitDecompress()) {}
    ~TjHandle()
    {
        if (handle)
            tjDestroy(handle);
    }
};

// One handle per thread: the loader and the window thread decode at once.
TjHandle &DecompressorSlot()
{
    thread_local TjHandle h(false);
    return h;
}

tjhandle Decompressor()
{
    return DecompressorSlot().handle;
}

// After a failed call the decompressor may be stuck mid-stream, and every
// later file would fail too: start over with a fresh one.
void ResetDecompressor()
{
    TjHandle &h = DecompressorSlot();
    if (h.handle)
        tjDestroy(h.handle);
    h.handle = tjInitDecompress();
}

tjhandle Compressor()
{
    thread_local TjHandle h(true);
    return h.handle;
}

// Layout tags of a TIFF source that must not travel into another file.
bool IsLayoutTag(const Exiv2::Exifdatum &d)
{
    if (d.groupName() != "Image")
        return false;
    switch (d.tag()) {
    case 0x00fe: case 0x00ff: case 0x0100: case 0x0101: case 0x0102: case 0x0103:
    case 0x0106: case 0x0107: case 0x0111: case 0x0115: case 0x0116: case 0x0117:
    case 0x0118: case 0x0119: case 0x011c: case 0x0140: case 0x0142: case 0x0143:
    case 0x0144: case 0x0145: case 0x0152: case 0x0153: case 0x0201: case 0x0202:
    case 0x02bc: case 0x83bb: case 0x8649: case 0x014a:
        return true;
    default:
        return false;
    }
}

// The EXIF to write with a picture of w x h: dimensions updated, the old
// embedded thumbnail dropped since it no longer shows the pixels.
Exiv2::ExifData ExifFor(const Exiv2::ExifData &src, int w, int h)
{
    Exiv2::ExifData exif = src;
    Exiv2::ExifThumb(exif).erase();
    for (auto it = exif.begin(); it != exif.end();) {
        if (IsLayoutTag(*it))
            it = exif.erase(it);
        else
            ++it;
    }
    if (!exif.empty()) {
        exif["Exif.Photo.PixelXDimension"] = uint32_t(w);
        exif["Exif.Photo.PixelYDimension"] = uint32_t(h);
    }
    return exif;
}

bool EncodeJpeg(const QImage &img, int quality, QByteArray *out)
{
    tjhandle tj = Compressor();
    if (!tj)
        return false;
    unsigned char *buf = nullptr;
    unsigned long size = 0;
    // 4:2:0 like cameras; 4:4:4 at the top qualities where colour edges show.
    const int subsamp = quality >= 95 ? TJSAMP_444 : TJSAMP_420;
    if (tjCompress2(tj, img.constBits(), img.width(), int(img.bytesPerLine()), img.height(), TJPF_BGRX, &buf, &size,
                    subsamp, std::clamp(quality, 1, 100), 0) != 0) {
        tjFree(buf);
        return false;
    }
    out->append(reinterpret_cast<const char *>(buf), qsizetype(size));
    tjFree(buf);
    return true;
}

bool EncodeWithQt(const QImage &img, const char *format, QByteArray *out)
{
    QBuffer buffer(out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    return writer.write(img);
}

// Puts the metadata into the encoded file in memory; the file without it
// when the format cannot carry it.
void AttachMetadata(const ZvBitmap *bitmap, int w, int h, QByteArray *data)
{
    const Metadata &meta = bitmap->meta;
    if (meta.exif.empty() && meta.iptc.empty() && meta.xmp.empty())
        return;
    try {
        auto image = Exiv2::ImageFactory::open(reinterpret_cast<const Exiv2::byte *>(data->constData()), long(data->size()));
        if (!image.get())
            return;
        image->setExifData(ExifFor(meta.exif, w, h));
        image->setIptcData(meta.iptc);
        if (!meta.xmp.empty()) {
            image->setXmpPacket(meta.xmp);
            image->writeXmpFromPacket(true);
        }
        image->writeMetadata();
        Exiv2::BasicIo &io = image->io();
        io.seek(0, Exiv2::BasicIo::beg);
        Exiv2::DataBuf all = io.read(long(io.size()));
        if (all.size_ > 0)
            *data = QByteArray(reinterpret_cast<const char *>(all.pData_), all.size_);
    } catch (const Exiv2::AnyError &) {
        // The pixels matter more than the camera data.
    }
}

} // namespace

bool WithinBudget(qint64 width, qint64 height)
{
    return width > 0 && height > 0 && width <= kMaxSide && height <= kMaxSide && width * height <= kMaxPixels;
}

bool OpenRegular(const QString &path, QFile *file)
{
    const QByteArray name = QFile::encodeName(path);
    if (name.isEmpty())
        return false;
    // Non-blocking, so that a FIFO opens (and is turned away) at once
    // instead of waiting for a writer; it means nothing for a regular file.
    const int fd = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        !file->open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    return true;
}

bool ParseJpeg(const uchar *data, qsizetype size, bool countScans, JpegInfo *info)
{
    *info = JpegInfo{};
    if (size < 4 || data[0] != 0xFF || data[1] != 0xD8)
        return false;
    struct Component {
        int id, h, v;
        qint64 blocks;
    };
    std::vector<Component> components;
    bool frame = false;
    qsizetype pos = 2;
    while (pos < size) {
        if (data[pos] != 0xFF) {
            if (!frame)
                return false;
            // Entropy-coded data (or junk) up to the next marker.
            const void *next = std::memchr(data + pos, 0xFF, size_t(size - pos));
            if (!next)
                break;
            pos = static_cast<const uchar *>(next) - data;
            continue;
        }
        while (pos < size && data[pos] == 0xFF)
            ++pos;
        if (pos >= size)
            break;
        const uchar marker = data[pos++];
        if (marker == 0x00 || (marker >= 0xD0 && marker <= 0xD7) || marker == 0x01)
            continue; // stuffed byte, restart marker, TEM: no length
        if (marker == 0xD9)
            break;
        if (pos + 2 > size)
            break;
        const int length = (data[pos] << 8) | data[pos + 1];
        if (length < 2 || pos + length > size)
            break;
        const uchar *seg = data + pos + 2;
        const int segLength = length - 2;
        const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (sof && !frame) {
            if (segLength < 6)
                return false;
            info->precision = seg[0];
            info->height = (seg[1] << 8) | seg[2];
            info->width = (seg[3] << 8) | seg[4];
            info->components = seg[5];
            info->progressive = marker == 0xC2 || marker == 0xC6 || marker == 0xCA;
            if (info->components < 1 || info->components > 4 || segLength < 6 + 3 * info->components ||
                info->width <= 0 || info->height <= 0)
                return false;
            int hmax = 1, vmax = 1;
            for (int c = 0; c < info->components; ++c) {
                const int h = seg[7 + 3 * c] >> 4, v = seg[7 + 3 * c] & 15;
                if (h < 1 || h > 4 || v < 1 || v > 4)
                    return false;
                components.push_back({seg[6 + 3 * c], h, v, 0});
                hmax = std::max(hmax, h);
                vmax = std::max(vmax, v);
            }
            for (Component &c : components) {
                // As the decoder allocates it: blocks of the component,
                // rounded up to whole units of its sampling factors.
                const qint64 cw = (qint64(info->width) * c.h + hmax - 1) / hmax;
                const qint64 ch = (qint64(info->height) * c.v + vmax - 1) / vmax;
                const qint64 bw = ((cw + 7) / 8 + c.h - 1) / c.h * c.h;
                const qint64 bh = ((ch + 7) / 8 + c.v - 1) / c.v * c.v;
                c.blocks = bw * bh;
                info->blocks += c.blocks;
            }
            info->coefficientBytes = info->blocks * 128;
            frame = true;
            if (!countScans)
                return true;
        } else if (marker == 0xDA && frame) {
            ++info->scans;
            const int count = segLength >= 1 ? seg[0] : 0;
            for (int i = 0; i < count && 1 + 2 * i < segLength; ++i)
                for (const Component &c : components)
                    if (c.id == seg[1 + 2 * i])
                        info->scanBlocks += c.blocks;
        }
        pos += length;
    }
    return frame;
}

ZvStatus CheckJpegBounds(const JpegInfo &info)
{
    if (!WithinBudget(info.width, info.height))
        return ZV_PICTURE_TOO_LARGE;
    // The buffer exists only for progressive files and sequential ones with
    // several scans; the header alone cannot tell the latter, so the bound
    // is checked for every picture (it lies above any 4:2:0 or 4:2:2
    // picture within the budget).
    if (info.coefficientBytes > kMaxCoefficientBytes && (info.progressive || info.scans != 1))
        return ZV_PICTURE_TOO_LARGE;
    if (info.scans > kMaxScans || info.scanBlocks > kMaxScanBlocks)
        return ZV_PICTURE_TOO_LARGE;
    return ZV_OK;
}

bool JpegHeader(const uchar *data, qsizetype size, int *w, int *h, int *colorspace)
{
    tjhandle tj = Decompressor();
    int subsamp = 0;
    if (!tj)
        return false;
    if (tjDecompressHeader3(tj, data, static_cast<unsigned long>(size), w, h, &subsamp, colorspace) != 0) {
        ResetDecompressor();
        return false;
    }
    return *w > 0 && *h > 0;
}

DecodeResult DecodeJpeg(const uchar *data, qsizetype size, int scaleNum, int scaleDenom, QImage *out, bool fast)
{
    // Every bound is checked on the whole file before the decoder allocates
    // anything: claimed size, coefficient buffer, number of scans.
    JpegInfo info;
    if (!ParseJpeg(data, size, true, &info))
        return DecodeResult::Failed;
    if (CheckJpegBounds(info) != ZV_OK)
        return DecodeResult::TooLarge;
    tjhandle tj = Decompressor();
    int w = 0, h = 0, cs = 0;
    if (!JpegHeader(data, size, &w, &h, &cs) || cs == TJCS_CMYK || cs == TJCS_YCCK || info.precision != 8)
        return DecodeResult::HeaderRefused;
    const tjscalingfactor f{scaleNum, scaleDenom};
    const int sw = TJSCALED(w, f);
    const int sh = TJSCALED(h, f);
    QImage img(sw, sh, QImage::Format_RGB32);
    if (img.isNull())
        return DecodeResult::Failed;
    // BGRA writes 0xff into the fourth byte, as RGB32 wants. The decoder's
    // own scan limit stays on behind ours.
    const int flags = TJFLAG_LIMITSCANS | (fast ? TJFLAG_FASTDCT | TJFLAG_FASTUPSAMPLE : 0);
    if (tjDecompress2(tj, data, static_cast<unsigned long>(size), img.bits(), sw, int(img.bytesPerLine()), sh, TJPF_BGRA,
                      flags) != 0) {
        // Truncated files still give the rows that were there.
        if (tjGetErrorCode(tj) != TJERR_WARNING) {
            ResetDecompressor();
            return DecodeResult::Failed;
        }
    }
    *out = std::move(img);
    return DecodeResult::Ok;
}

namespace {

struct JpegError {
    jpeg_error_mgr mgr;
    std::jmp_buf jump;
};

[[noreturn]] void JumpOnError(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JpegError *>(cinfo->err)->jump, 1);
}

void Quiet(j_common_ptr) {}

// Every component has its DC coefficients (perhaps without their last
// refinement bits).
bool DcComplete(const jpeg_decompress_struct &cinfo)
{
    for (int c = 0; c < cinfo.num_components; ++c)
        if (cinfo.coef_bits[c][0] < 0)
            return false;
    return true;
}

} // namespace

struct JpegRows::State {
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    bool created = false;
};

JpegRows::JpegRows() : m(std::make_unique<State>()) {}

JpegRows::~JpegRows()
{
    if (m->created)
        jpeg_destroy_decompress(&m->cinfo);
}

bool JpegRows::Start(const uchar *data, qsizetype size, int scaleDenom)
{
    // The same bounds as the whole-picture decode, before any allocation.
    JpegInfo info;
    if (!ParseJpeg(data, size, true, &info) || CheckJpegBounds(info) != ZV_OK || info.precision != 8)
        return false;
    jpeg_decompress_struct &cinfo = m->cinfo;
    cinfo.err = jpeg_std_error(&m->err.mgr);
    m->err.mgr.error_exit = JumpOnError;
    m->err.mgr.output_message = Quiet;
    if (setjmp(m->err.jump))
        return false;
    jpeg_create_decompress(&cinfo);
    m->created = true;
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK ||
        (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_GRAYSCALE &&
         cinfo.jpeg_color_space != JCS_RGB))
        return false;
    // What the whole-picture decode asks for (accurate DCT, smooth
    // upsampling), so both give the same pixels.
    cinfo.scale_num = 1;
    cinfo.scale_denom = unsigned(scaleDenom);
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    m_width = int(cinfo.output_width);
    m_height = int(cinfo.output_height);
    return true;
}

bool JpegRows::Next(uchar *row)
{
    jpeg_decompress_struct &cinfo = m->cinfo;
    if (!m->created || cinfo.output_scanline >= cinfo.output_height)
        return false;
    if (setjmp(m->err.jump))
        return false;
    JSAMPROW rows[1] = {row};
    return jpeg_read_scanlines(&cinfo, rows, 1) == 1;
}

DecodeResult DecodeProgressiveDc(const uchar *data, qsizetype size, QImage *out)
{
    JpegInfo info;
    if (!ParseJpeg(data, size, false, &info) || !info.progressive || info.precision != 8)
        return DecodeResult::HeaderRefused;
    if (!ParseJpeg(data, size, true, &info))
        return DecodeResult::Failed;
    if (CheckJpegBounds(info) != ZV_OK)
        return DecodeResult::TooLarge;
    // Nothing with a destructor may live between setjmp and a jump back.
    QImage img;
    jpeg_decompress_struct cinfo{};
    JpegError err{};
    cinfo.err = jpeg_std_error(&err.mgr);
    err.mgr.error_exit = JumpOnError;
    err.mgr.output_message = Quiet;
    if (setjmp(err.jump)) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::Failed;
    }
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, data, static_cast<unsigned long>(size));
    if (jpeg_read_header(&cinfo, TRUE) != JPEG_HEADER_OK || !cinfo.progressive_mode ||
        (cinfo.jpeg_color_space != JCS_YCbCr && cinfo.jpeg_color_space != JCS_GRAYSCALE &&
         cinfo.jpeg_color_space != JCS_RGB)) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::HeaderRefused;
    }
    cinfo.buffered_image = TRUE;
    cinfo.scale_num = 1;
    cinfo.scale_denom = 8;
    cinfo.dct_method = JDCT_IFAST;
    cinfo.do_fancy_upsampling = FALSE;
    cinfo.out_color_space = JCS_EXT_BGRA;
    jpeg_start_decompress(&cinfo);
    for (;;) {
        const int r = jpeg_consume_input(&cinfo);
        if (r == JPEG_REACHED_EOI || r == JPEG_SUSPENDED || (r == JPEG_SCAN_COMPLETED && DcComplete(cinfo)))
            break;
    }
    if (!DcComplete(cinfo)) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::Failed;
    }
    jpeg_start_output(&cinfo, cinfo.input_scan_number);
    img = QImage(int(cinfo.output_width), int(cinfo.output_height), QImage::Format_RGB32);
    if (img.isNull()) {
        jpeg_destroy_decompress(&cinfo);
        return DecodeResult::Failed;
    }
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = img.scanLine(int(cinfo.output_scanline));
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_output(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    *out = std::move(img);
    return DecodeResult::Ok;
}

void ReadMetadata(const uchar *data, qsizetype size, ZvBitmap *bitmap)
{
    try {
        // From the bytes already mapped: no second open by name, which could
        // meet another file (or a FIFO) by now.
        auto image = Exiv2::ImageFactory::open(data, long(size));
        if (!image.get())
            return;
        image->readMetadata();
        Exiv2::ExifData exif = image->exifData();
        for (auto it = exif.begin(); it != exif.end();) {
            if (IsLayoutTag(*it) && bitmap->kind != SourceKind::Jpeg)
                it = exif.erase(it);
            else
                ++it;
        }
        bitmap->meta.exif = std::move(exif);
        bitmap->meta.iptc = image->iptcData();
        bitmap->meta.xmp = image->xmpPacket();
    } catch (const Exiv2::AnyError &) {
        // No metadata is no failure.
    }
}

void ExifFromBox(const uint8_t *block, size_t length, ZvBitmap *bitmap)
{
    // The block starts with the offset of the TIFF header behind it.
    if (!block || length <= 4)
        return;
    const uint32_t offset = (uint32_t(block[0]) << 24) | (uint32_t(block[1]) << 16) | (uint32_t(block[2]) << 8) | block[3];
    if (offset >= length - 4)
        return;
    try {
        Exiv2::ExifData exif;
        Exiv2::ExifParser::decode(exif, block + 4 + offset, long(length - 4 - offset));
        // The decoder turns the picture as the file says; the camera's
        // orientation tag must not turn it again.
        auto orientation = exif.findKey(Exiv2::ExifKey("Exif.Image.Orientation"));
        if (orientation != exif.end())
            exif.erase(orientation);
        bitmap->meta.exif = std::move(exif);
    } catch (const Exiv2::AnyError &) {
        // No metadata is no failure.
    }
}

ZvStatus SaveToFile(ZvBitmap *bitmap, const QString &path, int encoderIndex, int quality)
{
    if (!EnsureDecoded(bitmap))
        return ZV_GENERIC_ERROR;
    const QImage &img = bitmap->pixels;
    QByteArray data;
    bool ok = false;
    switch (encoderIndex) {
    case 0: ok = EncodeWithQt(img, "bmp", &data); break;
    case 1: ok = EncodeJpeg(img, quality, &data); break;
    case 2: ok = EncodeWithQt(img, "tiff", &data); break;
    case 3: ok = EncodeWithQt(img, "png", &data); break;
    default: return ZV_INVALID_PARAMETER;
    }
    if (!ok || data.isEmpty())
        return ZV_GENERIC_ERROR;
    if (encoderIndex != 0)
        AttachMetadata(bitmap, img.width(), img.height(), &data);
    // Write beside and rename, so a failed save never leaves half a file.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(data) != data.size() || !file.commit())
        return ZV_GENERIC_ERROR;
    return ZV_OK;
}

} // namespace zvm
