/*
 * Resamples 32-bit pictures with a separable fixed-point cubic filter, and applies per-pixel
 * edits: red-eye reduction over rectangles and per-channel lookup tables. MakeTaps turns each axis
 * into a start index and integer weights for every output sample. ResampleRows asks a RowSource
 * for the source rows each output row needs. VerticalRow blends those rows into one 16-bit row
 * that keeps extra fraction bits, and HorizontalRow filters that row into opaque RGB32 pixels.
 * Resample picks Qt's fast scaling or this cubic path, and the table builders produce the tables
 * that ApplyLut pushes through each channel.
 */
#include "imaging/module/bitmap.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <vector>

// Compiles each marked function twice, for AVX2 and for the baseline, and the loader picks the
// copy the running CPU supports (GCC target_clones).
#define ZV_CLONES __attribute__((target_clones("avx2", "default")))

namespace zvm {

namespace {

// Weights carry 14 fraction bits, so a weight of 1.0 is 16384, and every tap row is made to sum to
// exactly that.
constexpr int kWeightBits = 14;
// Extra precision kept between the vertical and the horizontal pass.
constexpr int kMidBits = 6;

// Kernel value at distance x, measured in input pixels: it is 1 at 0 and 0 at 1 and at 2, with a
// negative lobe between 1 and 2 and nothing from 2 on.
double Cubic(double x)
{
    // Keys' cubic with a = -0.5: sharp without much ringing.
    constexpr double a = -0.5;
    x = std::abs(x);
    if (x < 1.0)
        return ((a + 2.0) * x - (a + 3.0)) * x * x + 1.0;
    if (x < 2.0)
        return (((x - 5.0) * x + 8.0) * x - 4.0) * a;
    return 0.0;
}

// Fixed-point filter taps for one axis: each output takes `taps` inputs
// from `start`, weights summing to 1 << kWeightBits.
struct Taps {
    int taps = 0;
    std::vector<int> start;
    std::vector<int16_t> weights;
};

// When shrinking, the kernel is stretched by in/out so it averages away detail. taps is the
// stretched support rounded up, doubled and plus one, capped at in. Example: in 1000 and out 250
// give scale 0.25, filterScale 4, support 8 and taps 17; output 0 is centred at 2.0, with lo 0 and
// hi 10.
Taps MakeTaps(int in, int out)
{
    Taps t;
    const double scale = double(out) / in;
    const double filterScale = std::max(1.0, 1.0 / scale);
    const double support = 2.0 * filterScale;
    // The cap keeps the window inside the source when the source has fewer samples than the kernel
    // wants.
    t.taps = std::min(in, int(std::ceil(support)) * 2 + 1);
    t.start.resize(out);
    t.weights.assign(size_t(out) * t.taps, 0);
    std::vector<double> w(t.taps);
    for (int i = 0; i < out; ++i) {
        const double center = (i + 0.5) / scale;
        int lo = std::max(0, int(std::floor(center - support)));
        int hi = std::min(in, int(std::ceil(center + support)));
        // Near the right edge the window slides left so that start + taps never passes in; start
        // stays at or above 0 because taps is at most in.
        int start = std::min(lo, in - t.taps);
        std::fill(w.begin(), w.end(), 0.0);
        double sum = 0.0;
        // Only positions inside the source get weights; at an edge the missing taps stay zero and
        // the rest are renormalised by sum.
        for (int x = lo; x < hi && x - start < t.taps; ++x) {
            const double v = Cubic((x + 0.5 - center) / filterScale);
            w[x - start] = v;
            sum += v;
        }
        // If every weight came out zero, the input nearest the centre takes the whole weight, so
        // the row still sums to one.
        if (sum == 0.0) {
            w[std::clamp(int(center) - start, 0, t.taps - 1)] = 1.0;
            sum = 1.0;
        }
        // Rounded weights can miss 1 << kWeightBits by a few units. The difference goes to the
        // largest weight, where it changes the shape least, so flat areas keep their exact value.
        int total = 0, largest = 0;
        int16_t *dst = &t.weights[size_t(i) * t.taps];
        for (int k = 0; k < t.taps; ++k) {
            dst[k] = int16_t(std::lround(w[k] / sum * (1 << kWeightBits)));
            total += dst[k];
            if (std::abs(dst[k]) > std::abs(dst[largest]))
                largest = k;
        }
        dst[largest] = int16_t(dst[largest] + (1 << kWeightBits) - total);
        t.start[i] = start;
    }
    return t;
}

// Blends taps source rows into n intermediate values, four per pixel with the channels kept apart.
// acc sums weight times byte for each column, then a rounded shift by 8 leaves 6 extra fraction
// bits. Example: a byte of 255 under weights summing to 16384 becomes 255 * 64 = 16320.
ZV_CLONES
void VerticalRow(const uchar *const *rows, const int16_t *w, int taps, int n, int32_t *acc, int16_t *mid)
{
    // In pieces that keep the accumulator in the first-level cache.
    constexpr int kChunk = 2048;
    constexpr int shift = kWeightBits - kMidBits;
    for (int from = 0; from < n; from += kChunk) {
        const int len = std::min(kChunk, n - from);
        std::fill(acc, acc + len, 0);
        for (int k = 0; k < taps; ++k) {
            const int32_t wk = w[k];
            // Zero weights are skipped; windows clipped at an edge leave zeros where the kernel
            // fell outside the source.
            if (wk == 0)
                continue;
            const uchar *row = rows[k] + from;
            for (int i = 0; i < len; ++i)
                acc[i] += wk * int32_t(row[i]);
        }
        for (int i = 0; i < len; ++i)
            mid[from + i] = int16_t((acc[i] + (1 << (shift - 1))) >> shift);
    }
}

// For each output x, this weights taps neighbouring pixels from t.start[x] channel by channel. It
// then removes the 14 + 6 fraction bits with rounding, clamps the result and packs it with alpha
// forced to 255.
ZV_CLONES
void HorizontalRow(const int16_t *mid, const Taps &t, int dw, uint32_t *out)
{
    constexpr int shift = kWeightBits + kMidBits;
    const int taps = t.taps;
    const __m128i round = _mm_set1_epi32(1 << (shift - 1));
    const __m128i zero = _mm_setzero_si128();
    for (int x = 0; x < dw; ++x) {
        const int16_t *w = &t.weights[size_t(x) * taps];
        const int16_t *src = mid + size_t(t.start[x]) * 4;
        // Two taps per multiply-add: the four channels of two neighbours
        // interleaved against their two weights, summed exactly in 32 bits.
        // Widening every channel of every tap first took three times the
        // instructions.
        __m128i sum = zero;
        int k = 0;
        for (; k + 1 < taps; k += 2) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + k * 4));
            const __m128i b = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + k * 4 + 4));
            // Both 16-bit weights go in one 32-bit lane, w[k] low and w[k+1] high, matching the
            // a,b interleave, so madd gives a*w[k] + b*w[k+1] for each channel.
            const __m128i pair = _mm_set1_epi32(int32_t(uint16_t(w[k])) | int32_t(uint32_t(uint16_t(w[k + 1])) << 16));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, b), pair));
        }
        // With an odd tap count, the last tap is paired with zero samples and a zero upper weight.
        if (k < taps) {
            const __m128i a = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + k * 4));
            sum = _mm_add_epi32(sum, _mm_madd_epi16(_mm_unpacklo_epi16(a, zero), _mm_set1_epi32(uint16_t(w[k]))));
        }
        sum = _mm_srai_epi32(_mm_add_epi32(sum, round), shift);
        // Saturating packs clamp to 0..255.
        const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(sum, sum), zero);
        // The low three bytes are blue, green and red; alpha is forced opaque, as RGB32 expects.
        out[x] = 0xff000000u | (uint32_t(_mm_cvtsi128_si32(bytes)) & 0x00ffffffu);
    }
}

} // namespace

// Separable cubic, vertical pass first and one row at a time, so that no
// intermediate picture is held: memory stays at source plus result (or, for
// a source made row by row, a few of its rows plus result).
QImage ResampleRows(int sw, int sh, const RowSource &row, int dw, int dh)
{
    // A null image means the allocation failed; it is returned as is, for the caller to test.
    QImage dst(dw, dh, QImage::Format_RGB32);
    if (dst.isNull())
        return dst;
    const Taps vt = MakeTaps(sh, dh);
    const Taps ht = MakeTaps(sw, dw);
    // Length of the intermediate row: four channels for each source pixel.
    const int n = sw * 4;
    std::vector<int32_t> acc(n);
    std::vector<int16_t> mid(n);
    std::vector<const uchar *> rows(vt.taps);
    for (int y = 0; y < dh; ++y) {
        // Each output row asks for its taps source rows in rising order from vt.start[y]. One null
        // row aborts the whole resample with a null image.
        for (int k = 0; k < vt.taps; ++k) {
            rows[k] = row(vt.start[y] + k);
            if (!rows[k])
                return QImage();
        }
        VerticalRow(rows.data(), &vt.weights[size_t(y) * vt.taps], vt.taps, n, acc.data(), mid.data());
        HorizontalRow(mid.data(), ht, dw, reinterpret_cast<uint32_t *>(dst.scanLine(y)));
    }
    return dst;
}

// How many source rows the vertical pass needs at once for this in-to-out ratio; the TIFF reader
// sizes its ring of rows from this.
int ResampleTaps(int in, int out)
{
    return MakeTaps(in, out).taps;
}

namespace {

QImage ResampleCubic(const QImage &src, int dw, int dh)
{
    return ResampleRows(
        src.width(), src.height(), [&src](int y) { return src.constScanLine(y); }, dw, dh);
}

} // namespace

// A null source or an empty target gives a null image. The same size returns src itself,
// unfiltered. The low-quality mode uses Qt's nearest-pixel scaling, and every other mode uses the
// cubic path.
QImage Resample(const QImage &src, int dw, int dh, int mode)
{
    if (src.isNull() || dw <= 0 || dh <= 0)
        return QImage();
    if (dw == src.width() && dh == src.height())
        return src;
    if (mode == ZV_INTERPOLATION_LOW_QUALITY)
        return src.scaled(dw, dh, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    return ResampleCubic(src, dw, dh);
}

// Pulls red toward m, the mean of green and blue, where red dominates. w rises from 0 when r/(m+1)
// is 1.5 to 1 when it is 2.5, and is scaled down for reds under 64. Example: r 200 with g 40 and b
// 60 gives m 50 and w 1, so red becomes 50. r 100 with g and b at 50 gives w 0.46, so red becomes
// about 77.
ZV_CLONES
void RedEyeRow(uint32_t *line, int left, int right)
{
    for (int x = left; x < right; ++x) {
        const uint32_t p = line[x];
        const float r = float((p >> 16) & 0xff);
        const float g = float((p >> 8) & 0xff);
        const float b = float(p & 0xff);
        const float m = (g + b) * 0.5f;
        const float w = std::clamp(r / (m + 1.0f) - 1.5f, 0.0f, 1.0f) * std::min(1.0f, r / 64.0f);
        const uint32_t nr = uint32_t(std::lround(r - w * (r - m)));
        // Only red is replaced; green, blue and alpha bytes are kept.
        line[x] = (p & 0xff00ffffu) | (nr << 16);
    }
}

// The area is clipped to the picture, with right and bottom exclusive; an area that is empty or
// wholly outside changes nothing.
void ApplyRedEye(QImage &img, const ZvRect &area)
{
    const int left = std::max(0, area.left);
    const int top = std::max(0, area.top);
    const int right = std::min(img.width(), area.right);
    const int bottom = std::min(img.height(), area.bottom);
    for (int y = top; y < bottom; ++y)
        RedEyeRow(reinterpret_cast<uint32_t *>(img.scanLine(y)), left, right);
}

// Each channel goes through its own table, and alpha is forced to 255.
void LutRow(uint32_t *line, int w, const uint8_t lutR[256], const uint8_t lutG[256], const uint8_t lutB[256])
{
    for (int x = 0; x < w; ++x) {
        const uint32_t p = line[x];
        line[x] = 0xff000000u | (uint32_t(lutR[(p >> 16) & 0xff]) << 16) | (uint32_t(lutG[(p >> 8) & 0xff]) << 8) |
                  lutB[p & 0xff];
    }
}

void ApplyLut(QImage &img, const uint8_t lutR[256], const uint8_t lutG[256], const uint8_t lutB[256])
{
    const int w = img.width();
    for (int y = 0; y < img.height(); ++y)
        LutRow(reinterpret_cast<uint32_t *>(img.scanLine(y)), w, lutR, lutG, lutB);
}

// Each level becomes a gamma of 2^(-level/100): positive levels lift that channel's mid-tones,
// negative levels lower them, 0 is the identity, and 0 and 255 stay fixed. Example: level 100
// gives gamma 0.5, so 64 maps to round(255 * sqrt(64/255)) = 128.
void ColorBalanceLut(int cyanRed, int magentaGreen, int yellowBlue, uint8_t r[256], uint8_t g[256], uint8_t b[256])
{
    auto fill = [](int level, uint8_t *lut) {
        const double gamma = std::exp2(-level / 100.0);
        for (int i = 0; i < 256; ++i)
            lut[i] = level == 0 ? uint8_t(i) : uint8_t(std::lround(255.0 * std::pow(i / 255.0, gamma)));
    };
    fill(cyanRed, r);
    fill(magentaGreen, g);
    fill(yellowBlue, b);
}

// Distance from 128 is scaled by 1 + contrast/100, then brightness is added and the result is
// clamped to 0..255. Example: contrast 50 and brightness 10 map 200 to 72 * 1.5 + 138 = 246.
// Contrast -100 flattens every input to 128 + brightness.
void BrightnessContrastLut(int brightness, int contrast, uint8_t lut[256])
{
    const double f = 1.0 + contrast / 100.0;
    for (int i = 0; i < 256; ++i)
        lut[i] = uint8_t(std::clamp(std::lround((i - 128) * f + 128 + brightness), 0L, 255L));
}

} // namespace zvm
