#pragma once

#include "imaging/module/zvimaging.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QSize>
#include <QString>

#include <exiv2/exiv2.hpp>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace zvm {

// Jpeg: the fast decoder reads it. Other: the general reader (TIFF, BMP,
// PNG, and JPEGs the fast decoder refuses). Blank: a new black bitmap whose
// pixels are made on first need, so a picture drawn over all of it never
// holds a black one beside it.
// Heif: HEIC/HEIF and AVIF through libheif. Jxl: JPEG XL through libjxl.
enum class SourceKind { None, Jpeg, Other, Heif, Jxl, Blank };

// The pixel budget. No camera or scanner of today makes a larger picture
// (the largest single-shot backs give about 150 megapixels, pixel-shift
// composites about 240, film scans at their usual settings well below), and
// at four bytes a pixel the budget alone is a gigabyte of memory. A picture
// that claims more is refused before any pixel buffer exists. 65535 is the
// largest side a JPEG can have; a longer side in another format is refused
// too, since row buffers grow with it.
constexpr qint64 kMaxPixels = 250'000'000;
constexpr int kMaxSide = 65535;
// A multi-scan JPEG (progressive, or sequential with one scan per component)
// keeps all its DCT coefficients until the last scan: 128 bytes per 8 x 8
// block of each component. The bound is that buffer for a 4:2:0 picture of
// 200 megapixels (a 4:4:4 one may have half that), so that a multi-scan file
// with its output picture stays within a gigabyte on either road; a
// baseline file has no such buffer and may use the whole budget.
constexpr qint64 kMaxCoefficientBytes = 200'000'000LL * 3;
// Every scan walks all blocks of the picture, even an empty one. Encoders
// write about ten; the limits stop a flood of empty scans (thousands in a
// few hundred kilobytes) from taking minutes.
constexpr int kMaxScans = 100;
constexpr qint64 kMaxScanBlocks = kMaxPixels / 64 * 24;
// An embedded thumbnail larger than a screen is no thumbnail.
constexpr int kMaxEmbeddedSide = 4096;

bool WithinBudget(qint64 width, qint64 height);

// Metadata carried by a bitmap: EXIF as exiv2 holds it, IPTC, XMP text.
struct Metadata {
    Exiv2::ExifData exif;
    Exiv2::IptcData iptc;
    std::string xmp;
};

} // namespace zvm

// The opaque handle of the C interface.
struct ZvBitmap {
    // Source file of a lazily decoded bitmap; empty for bitmaps made in memory.
    QString path;
    zvm::SourceKind kind = zvm::SourceKind::None;
    // A JPEG decoded reduced (DCT scaling 1 / scaleDenom); width and height
    // are then the reduced size.
    int scaleDenom = 1;
    int width = 0;
    int height = 0;
    zvm::Metadata meta;
    // Property ids of meta.exif in its order, rebuilt after a change.
    std::vector<uint32_t> exifIds;
    bool exifIdsValid = false;
    std::mutex metaGuard;

    // A decode (full or reduced) failed: the file is no picture we can show,
    // and the bitmap reports 0 x 0 from then on, so that nobody sizes a
    // canvas by the file's claim.
    std::atomic<bool> failed{false};
    // Size for the general reader to read at (its scaled read), when set.
    QSize readSize;

    // Pixels, Format_RGB32; valid once decoded is set. Guarded by decodeGuard
    // while being filled, so several readers may ask at once.
    QImage pixels;
    std::atomic<bool> decoded{false};
    std::mutex decodeGuard;

    // Point effects waiting to be applied in one pass (balance, then
    // brightness-contrast): one table per channel, R, G, B.
    uint8_t lut[3][256];
    std::atomic<bool> lutPending{false};
    // Red-eye areas waiting for the pixels of an undecoded bitmap; applied
    // right after the decode, before the tables.
    std::vector<ZvRect> pendingRedEye;
};

namespace zvm {

// Decodes the pixels on first need and applies pending point effects;
// false when the file cannot be decoded.
bool EnsureDecoded(ZvBitmap *bitmap, bool flush = true);
// Queues a point effect behind the pending ones.
void QueueLut(ZvBitmap *bitmap, const uint8_t r[256], const uint8_t g[256], const uint8_t b[256]);
// Effects on a JPEG not yet decoded wait for its pixels, so that a reduced
// draw can apply them row by row as it decodes; false when the bitmap is
// decoded (or a red-eye would follow a pending table): apply them now.
bool DefersEffects(ZvBitmap *bitmap);
bool QueueRedEye(ZvBitmap *bitmap, const ZvRect &area);
// A whole-target reduced draw of an undecoded JPEG: decoded DCT-scaled row
// by row, pending effects applied to each row, resampled as rows come, so
// the decoded picture is never held. False when the source does not allow
// it; the source stays undecoded either way.
bool DrawReducedFromFile(ZvBitmap *source, int width, int height, QImage *out);

// Opens a picture file: size and metadata only.
ZvStatus OpenFile(const QString &path, ZvBitmap *bitmap);

// Lets an undecoded JPEG decode DCT-scaled, still covering width x height.
void ReduceDecode(ZvBitmap *bitmap, int width, int height);

// Reduced picture for the box, see zvGetImageThumbnail.
ZvStatus MakeThumbnail(ZvBitmap *bitmap, int boxWidth, int boxHeight, QImage *out);

// Size of w x h fitted into the box (aspect kept, truncated, at least 1).
void FitInto(int w, int h, int boxW, int boxH, int *outW, int *outH);

// Pixel work (pixel_ops.cpp).
QImage Resample(const QImage &src, int dw, int dh, int mode);
// Row y of a source of sw x sh (Format_RGB32 layout), or null on failure.
// Rows are asked for in an order whose lowest row never goes back, and at
// most ResampleTaps(sh, dh) rows from it are used at once.
using RowSource = std::function<const uchar *(int y)>;
QImage ResampleRows(int sw, int sh, const RowSource &row, int dw, int dh);
int ResampleTaps(int in, int out);
void ApplyRedEye(QImage &img, const ZvRect &area);
void RedEyeRow(uint32_t *line, int left, int right);
void ApplyLut(QImage &img, const uint8_t lutR[256], const uint8_t lutG[256], const uint8_t lutB[256]);
void LutRow(uint32_t *line, int w, const uint8_t lutR[256], const uint8_t lutG[256], const uint8_t lutB[256]);
void ColorBalanceLut(int cyanRed, int magentaGreen, int yellowBlue, uint8_t r[256], uint8_t g[256], uint8_t b[256]);
void BrightnessContrastLut(int brightness, int contrast, uint8_t lut[256]);

// Opens a regular file (or a link to one) for reading without ever
// blocking: a FIFO, a device or a dangling link fails at once.
bool OpenRegular(const QString &path, QFile *file);

// The mapped bytes of an open file; unmapped when it goes.
class Mapping {
public:
    explicit Mapping(QFile &file) : m_file(file), m_size(file.size())
    {
        if (m_size > 0)
            m_data = file.map(0, m_size);
    }
    ~Mapping()
    {
        if (m_data)
            m_file.unmap(m_data);
    }
    Mapping(const Mapping &) = delete;
    Mapping &operator=(const Mapping &) = delete;
    const uchar *data() const { return m_data; }
    qint64 size() const { return m_data ? m_size : 0; }

private:
    QFile &m_file;
    qint64 m_size;
    uchar *m_data = nullptr;
};

// What the frame header of a JPEG says.
struct JpegInfo {
    int width = 0;
    int height = 0;
    int precision = 0;
    int components = 0;
    bool progressive = false;
    // The whole-picture coefficient buffer a multi-scan decode keeps.
    qint64 coefficientBytes = 0;
    qint64 blocks = 0;     // 8 x 8 blocks of all components
    int scans = 0;         // counted only when asked to
    qint64 scanBlocks = 0; // blocks visited by all scans together, likewise
};

// Reads the markers up to the frame header, and with countScans to the
// end, counting the scans. False when there is no frame header.
bool ParseJpeg(const uchar *data, qsizetype size, bool countScans, JpegInfo *info);
// ZV_OK, or ZV_PICTURE_TOO_LARGE when the claimed size, the coefficient
// buffer or the scans (when counted) are beyond the bounds.
ZvStatus CheckJpegBounds(const JpegInfo &info);

// Codecs and metadata (codec.cpp).
enum class DecodeResult { Ok, HeaderRefused, TooLarge, Failed };
DecodeResult DecodeJpeg(const uchar *data, qsizetype size, int scaleNum, int scaleDenom, QImage *out,
                        bool fast = false);
// A progressive JPEG at 1/8 of its size from its first (DC) scans only: at
// that scale the rest of the scans change next to nothing, and entropy
// decoding them is most of the work. HeaderRefused for other files.
DecodeResult DecodeProgressiveDc(const uchar *data, qsizetype size, QImage *out);
bool JpegHeader(const uchar *data, qsizetype size, int *w, int *h, int *colorspace);
// A JPEG's rows one at a time, DCT-scaled by 1 / scaleDenom, as BGRA: the
// same pixels DecodeJpeg gives.
class JpegRows {
public:
    JpegRows();
    ~JpegRows();
    JpegRows(const JpegRows &) = delete;
    JpegRows &operator=(const JpegRows &) = delete;
    bool Start(const uchar *data, qsizetype size, int scaleDenom);
    bool Next(uchar *row);
    int Width() const { return m_width; }
    int Height() const { return m_height; }

private:
    struct State;
    std::unique_ptr<State> m;
    int m_width = 0;
    int m_height = 0;
};
void ReadMetadata(const uchar *data, qsizetype size, ZvBitmap *bitmap);

// HEIC/HEIF and AVIF (heif.cpp), whatever libheif's decoders read: the file kind, its size and EXIF from the header
// (refused beyond the budget before decoding), the pixels on white.
bool IsHeifData(const uchar *data, qint64 size);
ZvStatus OpenHeif(const uchar *data, qsizetype size, ZvBitmap *bitmap);
DecodeResult DecodeHeif(const QString &path, QImage *out);
// The picture reduced to scaled straight from the decoder's pixels: neither
// a whole-size copy nor its reduction is made. HeaderRefused for pictures
// with see-through parts.
DecodeResult DecodeHeifScaled(const QString &path, QSize scaled, QImage *out);
// The thumbnail stored in the file when it covers fw x fh with the picture's
// shape; HeaderRefused when there is none such.
DecodeResult DecodeHeifThumbnail(const QString &path, int fw, int fh, QImage *out);
// The EXIF block of a HEIF or JPEG XL file (a big-endian offset, then the
// TIFF header) into the bitmap's metadata, without the orientation tag:
// those decoders turn the picture themselves.
void ExifFromBox(const uint8_t *block, size_t length, ZvBitmap *bitmap);
// JPEG XL (jxl.cpp): size and EXIF from the header (refused beyond the
// budget before decoding), the first frame turned as the file says, on white.
bool IsJxlData(const uchar *data, qint64 size);
ZvStatus OpenJxl(const uchar *data, qsizetype size, ZvBitmap *bitmap);
DecodeResult DecodeJxl(const QString &path, QImage *out);
// TIFF (tiff.cpp): reduced to scaled as it is read, a band of rows at a
// time into the resampler, so the whole picture is never held.
// HeaderRefused for what the library's RGBA reader does not handle.
bool IsTiffData(const uchar *data, qint64 size);
DecodeResult DecodeTiffScaled(const QString &path, QSize scaled, QImage *out);
// WebP (webp.cpp): decoded straight at the scaled size by libwebp.
// HeaderRefused for animations and what is no WebP.
bool IsWebPData(const uchar *data, qint64 size);
DecodeResult DecodeWebPScaled(const uchar *data, qsizetype size, QSize scaled, QImage *out);
// A picture with see-through parts as printed: over white paper, RGB32.
QImage OnWhite(const QImage &img);
ZvStatus SaveToFile(ZvBitmap *bitmap, const QString &path, int encoderIndex, int quality);

} // namespace zvm
