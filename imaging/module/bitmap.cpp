#include "imaging/module/bitmap.h"

#include <QFile>
#include <QImageReader>

#include <turbojpeg.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zvm {

namespace {

// The general reader may allocate what the pixel budget needs (its default
// refuses pictures above about 33 megapixels); 16-bit sources take twice
// that and so stop at half the budget.
constexpr int kReaderAllocationMiB = int(kMaxPixels * 4 / (1024 * 1024)) + 64;

bool IsJpegData(const uchar *data, qint64 size)
{
    return size >= 3 && data[0] == 0xFF && data[1] == 0xD8 && data[2] == 0xFF;
}


// The general reader serves TIFF, BMP, PNG and the JPEGs the fast decoder
// refuses (CMYK, unusual sampling). With a valid size it reads scaled: JPEGs
// by DCT scaling, the rest reduced as they are read.
DecodeResult DecodeWithReader(const QString &path, QSize scaled, QImage *out)
{
    QFile file;
    if (!OpenRegular(path, &file))
        return DecodeResult::Failed;
    {
        // A JPEG meets the same bounds here as in the fast decoder.
        Mapping map(file);
        if (IsWebPData(map.data(), map.size()) && scaled.isValid() && !scaled.isEmpty()) {
            const DecodeResult result = DecodeWebPScaled(map.data(), map.size(), scaled, out);
            if (result != DecodeResult::HeaderRefused)
                return result;
        }
        if (IsTiffData(map.data(), map.size()) && scaled.isValid() && !scaled.isEmpty()) {
            // Qt's reader holds the whole picture before it scales: a
            // 250-megapixel scan would cost a gigabyte for a thumbnail.
            const DecodeResult result = DecodeTiffScaled(path, scaled, out);
            if (result != DecodeResult::HeaderRefused)
                return result;
        }
        if (IsJpegData(map.data(), map.size())) {
            JpegInfo info;
            if (!ParseJpeg(map.data(), map.size(), true, &info))
                return DecodeResult::Failed;
            if (CheckJpegBounds(info) != ZV_OK)
                return DecodeResult::TooLarge;
        }
    }
    QImageReader reader(&file);
    reader.setAutoTransform(false);
    reader.setAllocationLimit(kReaderAllocationMiB);
    // A top-down BMP reports a negative height.
    QSize size = reader.size();
    size = size == QSize(-1, -1) ? QSize() : QSize(std::abs(size.width()), std::abs(size.height()));
    if (!size.isEmpty() && !WithinBudget(size.width(), size.height()))
        return DecodeResult::TooLarge;
    if (scaled.isValid() && !scaled.isEmpty() && scaled != size)
        reader.setScaledSize(scaled);
    QImage img;
    if (!reader.read(&img) || img.isNull())
        return DecodeResult::Failed;
    img = OnWhite(img);
    if (img.isNull())
        return DecodeResult::Failed;
    *out = std::move(img);
    return DecodeResult::Ok;
}

DecodeResult DecodeFile(ZvBitmap *bitmap, QImage *out)
{
    if (bitmap->kind == SourceKind::Heif)
        return DecodeHeif(bitmap->path, out);
    if (bitmap->kind == SourceKind::Jxl)
        return DecodeJxl(bitmap->path, out);
    if (bitmap->kind != SourceKind::Jpeg)
        return DecodeWithReader(bitmap->path, bitmap->readSize, out);
    QFile file;
    if (!OpenRegular(bitmap->path, &file))
        return DecodeResult::Failed;
    Mapping map(file);
    if (!map.data())
        return DecodeResult::Failed;
    const DecodeResult result = DecodeJpeg(map.data(), map.size(), 1, bitmap->scaleDenom, out);
    // Only a header the fast decoder refuses goes to the general reader; a
    // picture beyond the bounds or with broken data would fare no better.
    if (result == DecodeResult::HeaderRefused && bitmap->scaleDenom == 1)
        return DecodeWithReader(bitmap->path, QSize(), out);
    return result;
}

QImage AreaReduce(const QImage &src, int w, int h)
{
    return src.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
        .convertToFormat(QImage::Format_RGB32);
}

// The embedded EXIF thumbnail when it is what it claims to be: a small
// JPEG, at least as large as the fitted size and with the picture's aspect;
// decoded DCT-scaled to what the box needs.
bool EmbeddedThumbnail(const ZvBitmap *bitmap, int fw, int fh, QImage *out)
{
    try {
        Exiv2::ExifThumbC thumb(bitmap->meta.exif);
        Exiv2::DataBuf buf = thumb.copy();
        JpegInfo info;
        if (buf.size_ <= 0 || !ParseJpeg(buf.pData_, buf.size_, false, &info))
            return false;
        const int tw = info.width, th = info.height;
        if (tw > kMaxEmbeddedSide || th > kMaxEmbeddedSide || tw < fw || th < fh)
            return false;
        const double aspect = double(bitmap->width) / bitmap->height;
        const double thumbAspect = double(tw) / th;
        if (std::abs(thumbAspect / aspect - 1.0) >= 0.03)
            return false;
        int denom = 1;
        for (int d : {8, 4, 2}) {
            if ((tw + d - 1) / d >= fw && (th + d - 1) / d >= fh) {
                denom = d;
                break;
            }
        }
        return DecodeJpeg(buf.pData_, buf.size_, 1, denom, out) == DecodeResult::Ok;
    } catch (const Exiv2::AnyError &) {
        return false;
    }
}

} // namespace

void FitInto(int w, int h, int boxW, int boxH, int *outW, int *outH)
{
    if (w <= 0 || h <= 0 || boxW <= 0 || boxH <= 0) {
        *outW = *outH = 0;
        return;
    }
    const float scale = std::min(float(boxW) / float(w), float(boxH) / float(h));
    *outW = std::max(1, int(float(w) * scale));
    *outH = std::max(1, int(float(h) * scale));
}

ZvStatus OpenFile(const QString &path, ZvBitmap *bitmap)
{
    QFile file;
    if (!OpenRegular(path, &file))
        return ZV_FILE_NOT_FOUND;
    Mapping map(file);
    if (!map.data())
        return ZV_UNKNOWN_IMAGE_FORMAT;
    bitmap->path = path;
    if (IsJpegData(map.data(), map.size())) {
        // Claimed size and coefficient buffer from the frame header, before
        // anything is decoded.
        JpegInfo info;
        if (!ParseJpeg(map.data(), map.size(), false, &info))
            return ZV_UNKNOWN_IMAGE_FORMAT;
        // Whether a large coefficient buffer is needed depends on the scans:
        // a one-scan baseline picture (a 108-megapixel 4:4:4 one, say) has
        // none and is within the budget. Read them only when it matters.
        if (info.coefficientBytes > kMaxCoefficientBytes && !info.progressive &&
            !ParseJpeg(map.data(), map.size(), true, &info))
            return ZV_UNKNOWN_IMAGE_FORMAT;
        if (ZvStatus s = CheckJpegBounds(info))
            return s;
        int w = 0, h = 0, cs = 0;
        const bool fast = JpegHeader(map.data(), map.size(), &w, &h, &cs) && cs != TJCS_CMYK && cs != TJCS_YCCK &&
                          info.precision == 8;
        // What the fast decoder refuses (CMYK and YCCK, whose inversion the
        // general reader undoes; sampling such as 4x2 or 3x1; 12-bit) the
        // general reader reads.
        bitmap->kind = fast ? SourceKind::Jpeg : SourceKind::Other;
        bitmap->width = info.width;
        bitmap->height = info.height;
    } else if (IsHeifData(map.data(), map.size())) {
        return OpenHeif(map.data(), map.size(), bitmap);
    } else if (IsJxlData(map.data(), map.size())) {
        return OpenJxl(map.data(), map.size(), bitmap);
    } else {
        QImageReader reader(&file);
        reader.setAutoTransform(false);
        if (!reader.canRead())
            return ZV_UNKNOWN_IMAGE_FORMAT;
        // A top-down BMP reports a negative height; no size at all is -1 x -1.
        const QSize size = reader.size();
        const int w = size == QSize(-1, -1) ? 0 : std::abs(size.width());
        const int h = size == QSize(-1, -1) ? 0 : std::abs(size.height());
        if (w == 0 || h == 0)
            return ZV_UNKNOWN_IMAGE_FORMAT;
        if (!WithinBudget(w, h))
            return ZV_PICTURE_TOO_LARGE;
        bitmap->kind = SourceKind::Other;
        bitmap->width = w;
        bitmap->height = h;
    }
    ReadMetadata(map.data(), map.size(), bitmap);
    return ZV_OK;
}

void ReduceDecode(ZvBitmap *bitmap, int width, int height)
{
    std::lock_guard lock(bitmap->decodeGuard);
    // Effects waiting for the pixels were given in the full picture's
    // coordinates, as on a decoded one.
    if (bitmap->decoded.load(std::memory_order_relaxed) || bitmap->scaleDenom != 1 || bitmap->readSize.isValid() ||
        !bitmap->pendingRedEye.empty() || bitmap->lutPending.load(std::memory_order_relaxed))
        return;
    if (bitmap->kind == SourceKind::Other) {
        // The general reader reads at the fitted size itself.
        if (width < bitmap->width && height < bitmap->height) {
            int fw = 0, fh = 0;
            FitInto(bitmap->width, bitmap->height, width, height, &fw, &fh);
            fw = std::max(fw, width);
            fh = std::max(fh, height);
            bitmap->readSize = QSize(fw, fh);
            bitmap->width = fw;
            bitmap->height = fh;
        }
        return;
    }
    if (bitmap->kind != SourceKind::Jpeg)
        return;
    // Only the SIMD-backed factors, and only those that divide the size: a
    // partial last block would stretch the geometry by up to a reduced pixel.
    // Dropping DCT frequencies is a good pre-filter; the final resample
    // takes the rest of the way.
    for (int denom : {8, 4, 2}) {
        if (bitmap->width % denom != 0 || bitmap->height % denom != 0)
            continue;
        if (bitmap->width / denom >= width && bitmap->height / denom >= height) {
            bitmap->scaleDenom = denom;
            bitmap->width /= denom;
            bitmap->height /= denom;
            return;
        }
    }
}

namespace {

void FlushLut(ZvBitmap *bitmap)
{
    std::lock_guard lock(bitmap->decodeGuard);
    if (!bitmap->lutPending.load(std::memory_order_relaxed))
        return;
    ApplyLut(bitmap->pixels, bitmap->lut[0], bitmap->lut[1], bitmap->lut[2]);
    bitmap->lutPending.store(false, std::memory_order_release);
}

} // namespace

void QueueLut(ZvBitmap *bitmap, const uint8_t r[256], const uint8_t g[256], const uint8_t b[256])
{
    std::lock_guard lock(bitmap->decodeGuard);
    const uint8_t *next[3] = {r, g, b};
    const bool pending = bitmap->lutPending.load(std::memory_order_relaxed);
    for (int c = 0; c < 3; ++c)
        for (int i = 0; i < 256; ++i)
            bitmap->lut[c][i] = pending ? next[c][bitmap->lut[c][i]] : next[c][i];
    bitmap->lutPending.store(true, std::memory_order_release);
}

bool EnsureDecoded(ZvBitmap *bitmap, bool flush)
{
    if (bitmap->decoded.load(std::memory_order_acquire)) {
        if (flush && bitmap->lutPending.load(std::memory_order_acquire))
            FlushLut(bitmap);
        return !bitmap->pixels.isNull();
    }
    std::lock_guard lock(bitmap->decodeGuard);
    if (bitmap->decoded.load(std::memory_order_relaxed))
        return !bitmap->pixels.isNull();
    QImage img;
    if (bitmap->kind == SourceKind::Blank) {
        img = QImage(bitmap->width, bitmap->height, QImage::Format_RGB32);
        if (!img.isNull())
            img.fill(0xff000000u);
    } else if (bitmap->kind != SourceKind::None && !bitmap->failed.load() &&
               DecodeFile(bitmap, &img) == DecodeResult::Ok) {
        // A file that changed since it was opened keeps the size it had.
        if (img.width() != bitmap->width || img.height() != bitmap->height)
            img = AreaReduce(img, bitmap->width, bitmap->height);
    }
    if (img.isNull() && bitmap->kind != SourceKind::Blank)
        bitmap->failed.store(true);
    for (const ZvRect &area : bitmap->pendingRedEye)
        ApplyRedEye(img, area);
    bitmap->pendingRedEye.clear();
    if (flush && bitmap->lutPending.load(std::memory_order_relaxed)) {
        ApplyLut(img, bitmap->lut[0], bitmap->lut[1], bitmap->lut[2]);
        bitmap->lutPending.store(false, std::memory_order_release);
    }
    bitmap->pixels = std::move(img);
    bitmap->decoded.store(true, std::memory_order_release);
    return !bitmap->pixels.isNull();
}

bool DefersEffects(ZvBitmap *bitmap)
{
    return bitmap->kind == SourceKind::Jpeg && !bitmap->decoded.load(std::memory_order_acquire) &&
           !bitmap->failed.load();
}

bool QueueRedEye(ZvBitmap *bitmap, const ZvRect &area)
{
    std::lock_guard lock(bitmap->decodeGuard);
    if (bitmap->decoded.load(std::memory_order_relaxed) || bitmap->lutPending.load(std::memory_order_relaxed))
        return false;
    bitmap->pendingRedEye.push_back(area);
    return true;
}

bool DrawReducedFromFile(ZvBitmap *source, int width, int height, QImage *out)
{
    std::unique_lock lock(source->decodeGuard);
    if (source->kind != SourceKind::Jpeg || source->decoded.load(std::memory_order_relaxed) || source->failed.load() ||
        (width >= source->width && height >= source->height))
        return false;
    const std::vector<ZvRect> redEye = source->pendingRedEye;
    const bool lutPending = source->lutPending.load(std::memory_order_relaxed);
    uint8_t lut[3][256];
    std::memcpy(lut, source->lut, sizeof lut);
    const QString path = source->path;
    const int denom = source->scaleDenom;
    const int sw = source->width;
    const int sh = source->height;
    lock.unlock();

    QFile file;
    if (!OpenRegular(path, &file))
        return false;
    Mapping map(file);
    JpegRows rows;
    // A file that changed since it was opened goes the long way, which
    // keeps the size it had.
    if (!map.data() || !rows.Start(map.data(), map.size(), denom) || rows.Width() != sw || rows.Height() != sh)
        return false;
    // A ring of the rows the filter can reach at once.
    const int ringRows = ResampleTaps(sh, height);
    const qsizetype stride = qsizetype(sw) * 4;
    std::vector<uchar> ring(size_t(stride) * size_t(ringRows));
    int next = 0;
    const auto row = [&](int y) -> const uchar * {
        while (next <= y) {
            uchar *slot = ring.data() + stride * (next % ringRows);
            if (!rows.Next(slot))
                return nullptr;
            auto *line = reinterpret_cast<uint32_t *>(slot);
            for (const ZvRect &area : redEye)
                if (next >= area.top && next < area.bottom)
                    RedEyeRow(line, std::max(0, area.left), std::min(sw, area.right));
            if (lutPending)
                LutRow(line, sw, lut[0], lut[1], lut[2]);
            ++next;
        }
        return ring.data() + stride * (y % ringRows);
    };
    QImage img = ResampleRows(sw, sh, row, width, height);
    if (img.isNull())
        return false;
    *out = std::move(img);
    return true;
}

ZvStatus MakeThumbnail(ZvBitmap *bitmap, int boxWidth, int boxHeight, QImage *out)
{
    if (bitmap->failed.load())
        return ZV_GENERIC_ERROR;
    int fw = 0, fh = 0;
    FitInto(bitmap->width, bitmap->height, boxWidth, boxHeight, &fw, &fh);
    if (fw == 0)
        return ZV_INVALID_PARAMETER;
    fw = std::min(fw, bitmap->width);
    fh = std::min(fh, bitmap->height);
    // Some resolution above the box, so the final draw can filter well.
    const int rw = std::min(bitmap->width, fw * 2);
    const int rh = std::min(bitmap->height, fh * 2);
    const bool decoded = bitmap->decoded.load(std::memory_order_acquire);

    // Pending effects need the pixels they change.
    bool pending = false;
    if (!decoded) {
        std::lock_guard lock(bitmap->decodeGuard);
        pending = !bitmap->pendingRedEye.empty() || bitmap->lutPending.load();
    }
    // Broken or beyond the bounds: a full decode would fail the same way, at
    // a higher price.
    const auto refused = [bitmap](DecodeResult result) {
        std::lock_guard lock(bitmap->decodeGuard);
        if (!bitmap->decoded.load(std::memory_order_relaxed))
            bitmap->failed.store(true);
        return result == DecodeResult::TooLarge ? ZV_PICTURE_TOO_LARGE : ZV_GENERIC_ERROR;
    };
    if (!decoded && !pending && (bitmap->kind == SourceKind::Jpeg || bitmap->kind == SourceKind::Other)) {
        if (EmbeddedThumbnail(bitmap, fw, fh, out))
            return ZV_OK;
        DecodeResult result = DecodeResult::Failed;
        if (bitmap->kind == SourceKind::Jpeg && bitmap->scaleDenom == 1) {
            // Smallest DCT scale that still covers the fitted size.
            int count = 0;
            tjscalingfactor *factors = tjGetScalingFactors(&count);
            int bestNum = 1, bestDenom = 1;
            long bestArea = long(bitmap->width) * bitmap->height;
            for (int i = 0; i < count; ++i) {
                const int sw = TJSCALED(bitmap->width, factors[i]);
                const int sh = TJSCALED(bitmap->height, factors[i]);
                if (sw >= fw && sh >= fh && long(sw) * sh < bestArea) {
                    bestArea = long(sw) * sh;
                    bestNum = factors[i].num;
                    bestDenom = factors[i].denom;
                }
            }
            QFile file;
            result = DecodeResult::HeaderRefused;
            if (OpenRegular(bitmap->path, &file)) {
                Mapping map(file);
                if (map.data() && bestNum == 1 && bestDenom == 8)
                    result = DecodeProgressiveDc(map.data(), map.size(), out);
                if (map.data() && result == DecodeResult::HeaderRefused)
                    result = DecodeJpeg(map.data(), map.size(), bestNum, bestDenom, out, true);
            }
            if (result == DecodeResult::HeaderRefused)
                result = DecodeWithReader(bitmap->path, QSize(rw, rh), out);
        } else if (bitmap->kind == SourceKind::Other && !bitmap->readSize.isValid()) {
            // A scaled read: the whole picture never sits in memory beside
            // its reduction (JPEGs through the general reader decode
            // DCT-scaled).
            result = DecodeWithReader(bitmap->path, QSize(rw, rh), out);
        } else {
            result = DecodeResult::HeaderRefused; // decode below
        }
        if (result == DecodeResult::Ok)
            return ZV_OK;
        if (result != DecodeResult::HeaderRefused)
            return refused(result);
    }
    // Phones store a small copy beside the picture; HEIF has no reduced
    // decode, but the reduction can read the decoder's own pixels.
    if (!decoded && !pending && bitmap->kind == SourceKind::Heif) {
        if (DecodeHeifThumbnail(bitmap->path, fw, fh, out) == DecodeResult::Ok)
            return ZV_OK;
        const DecodeResult result = DecodeHeifScaled(bitmap->path, QSize(rw, rh), out);
        if (result == DecodeResult::Ok)
            return ZV_OK;
        if (result != DecodeResult::HeaderRefused)
            return refused(result);
    }
    if (!EnsureDecoded(bitmap))
        return ZV_GENERIC_ERROR;
    *out = (rw == bitmap->width && rh == bitmap->height) ? bitmap->pixels.copy() : AreaReduce(bitmap->pixels, rw, rh);
    return out->isNull() ? ZV_OUT_OF_MEMORY : ZV_OK;
}

} // namespace zvm
