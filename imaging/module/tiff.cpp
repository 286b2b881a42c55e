#include "imaging/module/bitmap.h"

#include <QFile>

#include <tiffio.h>

#include <unistd.h>

#include <algorithm>
#include <vector>

namespace zvm {

namespace {

// Rows are read a band at a time: a strip or tile row where those are small,
// never more than this many rows, so that a file written as one huge strip
// does not need the whole picture at once.
constexpr int kMaxBandRows = 256;

struct TiffCloser {
    void operator()(TIFF *t) const { TIFFClose(t); }
};

void Quiet(const char *, const char *, va_list) {}

} // namespace

bool IsTiffData(const uchar *data, qint64 size)
{
    return size >= 4 && ((data[0] == 'I' && data[1] == 'I' && data[2] == 42 && data[3] == 0) ||
                         (data[0] == 'M' && data[1] == 'M' && data[2] == 0 && data[3] == 42));
}

DecodeResult DecodeTiffScaled(const QString &path, QSize scaled, QImage *out)
{
    QFile file;
    if (!OpenRegular(path, &file))
        return DecodeResult::Failed;
    // libtiff closes what it is given; the file keeps its own descriptor.
    const int fd = ::dup(file.handle());
    if (fd < 0)
        return DecodeResult::Failed;
    TIFFSetErrorHandler(Quiet);
    TIFFSetWarningHandler(Quiet);
    std::unique_ptr<TIFF, TiffCloser> tif(TIFFFdOpen(fd, QFile::encodeName(path).constData(), "rm"));
    if (!tif) {
        ::close(fd);
        return DecodeResult::Failed;
    }
    char message[1024] = {};
    if (!TIFFRGBAImageOK(tif.get(), message))
        return DecodeResult::HeaderRefused;
    TIFFRGBAImage image{};
    if (!TIFFRGBAImageBegin(&image, tif.get(), 0, message))
        return DecodeResult::HeaderRefused;
    const int sw = int(image.width);
    const int sh = int(image.height);
    if (!WithinBudget(sw, sh)) {
        TIFFRGBAImageEnd(&image);
        return DecodeResult::TooLarge;
    }
    // The picture as seen, top row first, whatever the file's order.
    image.req_orientation = ORIENTATION_TOPLEFT;
    uint32_t unit = 0;
    if (!TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &unit) &&
        !TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &unit))
        unit = 1;
    const int bandRows = std::clamp(int(std::min<uint32_t>(unit, uint32_t(sh))), 1, kMaxBandRows);

    const int dw = std::max(1, scaled.width());
    const int dh = std::max(1, scaled.height());
    const int ringRows = ResampleTaps(sh, dh);
    std::vector<uint32_t> band(size_t(sw) * size_t(bandRows));
    std::vector<uint32_t> ring(size_t(sw) * size_t(ringRows));
    int bandTop = -1;
    int bandCount = 0;
    int next = 0;
    bool failed = false;
    const auto row = [&](int y) -> const uchar * {
        while (next <= y) {
            if (next >= bandTop + bandCount) {
                bandTop = next;
                bandCount = std::min(bandRows, sh - next);
                image.row_offset = bandTop;
                image.col_offset = 0;
                if (!TIFFRGBAImageGet(&image, band.data(), uint32_t(sw), uint32_t(bandCount))) {
                    failed = true;
                    return nullptr;
                }
            }
            const uint32_t *src = band.data() + size_t(next - bandTop) * size_t(sw);
            uint32_t *dst = ring.data() + size_t(next % ringRows) * size_t(sw);
            for (int x = 0; x < sw; ++x) {
                // Premultiplied ABGR from the library; see-through parts
                // print as white paper.
                const uint32_t p = src[x];
                const uint32_t white = 255 - TIFFGetA(p);
                dst[x] = 0xff000000u | (std::min<uint32_t>(255, TIFFGetR(p) + white) << 16) |
                         (std::min<uint32_t>(255, TIFFGetG(p) + white) << 8) |
                         std::min<uint32_t>(255, TIFFGetB(p) + white);
            }
            ++next;
        }
        return reinterpret_cast<const uchar *>(ring.data() + size_t(y % ringRows) * size_t(sw));
    };
    QImage img = ResampleRows(sw, sh, row, dw, dh);
    TIFFRGBAImageEnd(&image);
    if (failed || img.isNull())
        return DecodeResult::Failed;
    *out = std::move(img);
    return DecodeResult::Ok;
}

} // namespace zvm
