#include "imaging/faces/lbp_cascade.h"

#include <opencv2/imgproc.hpp>
#include <opencv2/objdetect.hpp>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#define ZV_LBP_AVX2 1
#endif

#include <algorithm>
#include <atomic>

namespace zv {

namespace {

// OpenCV lowers every stage's threshold by this much when it reads one,
constexpr float kThresholdEps = 1e-5f;
// and groups hits whose corners and sides differ by up to a fifth.
constexpr double kGroupEps = 0.2;
// The integral picture's rows are this much longer than the picture's: the
// eight windows of a row's last group read up to one value past the row.
constexpr int kRowSlack = 16;

// A feature's 4 x 4 corners in a scale's integral picture.
struct Grid {
    int ofs[16];
};

// The 8-bit code of a feature at a window: each outer block of its 3 x 3
// against the middle one, clockwise from the top left.
inline int Code(const int *p, const int *o)
{
    auto block = [&](int a, int b, int c, int d) { return p[o[a]] - p[o[b]] - p[o[c]] + p[o[d]]; };
    const int mid = block(5, 6, 9, 10);
    return (block(0, 1, 4, 5) >= mid ? 128 : 0) | (block(1, 2, 5, 6) >= mid ? 64 : 0) |
           (block(2, 3, 6, 7) >= mid ? 32 : 0) | (block(6, 7, 10, 11) >= mid ? 16 : 0) |
           (block(10, 11, 14, 15) >= mid ? 8 : 0) | (block(9, 10, 13, 14) >= mid ? 4 : 0) |
           (block(8, 9, 12, 13) >= mid ? 2 : 0) | (block(4, 5, 8, 9) >= mid ? 1 : 0);
}

#ifdef ZV_LBP_AVX2
std::atomic<bool> g_vectorised{__builtin_cpu_supports("avx2") != 0};
#else
std::atomic<bool> g_vectorised{false};
#endif

struct Spot {
    int offset; // of the window's top left in the integral picture
    cv::Point at;
};

} // namespace

// The picture reduced by one factor of the pyramid, as its integral, and
// the windows searched on it.
class LbpCascade::Scale {
public:
    Scale(const LbpCascade &cascade, const cv::Mat &picture, float factor)
        : m_cascade(cascade)
        // OpenCV steps by one pixel from twice the window's size up.
        , m_step(factor >= 2 ? 1 : 2)
    {
        const cv::Size size(cvRound(picture.cols / factor), cvRound(picture.rows / factor));
        cv::Mat scaled;
        cv::resize(picture, scaled, size, 1. / factor, 1. / factor, cv::INTER_LINEAR_EXACT);
        m_buffer.create(size.height + 2, size.width + 1 + kRowSlack, CV_32S);
        m_buffer.colRange(size.width + 1, m_buffer.cols).setTo(0);
        m_buffer.row(size.height + 1).setTo(0);
        cv::Mat sum = m_buffer(cv::Rect(0, 0, size.width + 1, size.height + 1));
        cv::integral(scaled, sum, CV_32S);
        CV_Assert(sum.data == m_buffer.data);
        m_sum = m_buffer.ptr<int>();
        m_stride = int(m_buffer.step1());
        m_positions = cv::Size(std::max(size.width + 1 - cascade.m_window.width, 0),
                               std::max(size.height + 1 - cascade.m_window.height, 0));
        m_grids.reserve(cascade.m_features.size());
        for (const cv::Rect &f : cascade.m_features) {
            Grid g;
            for (int j = 0; j < 4; ++j) {
                for (int i = 0; i < 4; ++i)
                    g.ofs[j * 4 + i] = (f.y + j * f.height) * m_stride + f.x + i * f.width;
            }
            m_grids.push_back(g);
        }
    }

    // The top left corners, in this scale's pixels, of the windows that
    // pass every stage. Like OpenCV, the window after one that the first
    // stage drops is not looked at.
    void Scan(std::vector<cv::Point> &hits) const
    {
#ifdef ZV_LBP_AVX2
        if (g_vectorised.load(std::memory_order_relaxed))
            return ScanAvx2(hits);
#endif
        const size_t stages = m_cascade.m_stages.size();
        for (int y = 0; y < m_positions.height; y += m_step) {
            for (int x = 0; x < m_positions.width; x += m_step) {
                size_t reached = 0;
                while (reached < stages && Passes(y * m_stride + x, m_cascade.m_stages[reached]))
                    ++reached;
                if (reached == stages)
                    hits.emplace_back(x, y);
                else if (reached == 0)
                    x += m_step;
            }
        }
    }

private:
    bool Passes(int offset, const Stage &stage) const
    {
        float total = 0;
        const int *p = m_sum + offset;
        for (int i = stage.first; i < stage.first + stage.count; ++i) {
            const Stump &s = m_cascade.m_stumps[size_t(i)];
            const int c = Code(p, m_grids[size_t(s.feature)].ofs);
            total += (s.subset[c >> 5] >> (c & 31)) & 1 ? s.pass : s.fail;
        }
        return total >= stage.threshold;
    }

#ifdef ZV_LBP_AVX2
    // The first stage on every window of a row, eight side by side at once;
    // the later ones on the survivors of all rows, eight at once.
    __attribute__((target("avx2"))) void ScanAvx2(std::vector<cv::Point> &hits) const
    {
        const std::vector<Stage> &stages = m_cascade.m_stages;
        const int n = (m_positions.width + m_step - 1) / m_step;
        std::vector<uint8_t> first(static_cast<size_t>(n));
        std::vector<Spot> spots;
        for (int y = 0; y < m_positions.height; y += m_step) {
            int i = 0;
            for (; i + 8 <= n; i += 8) {
                const int bits = PassRowAvx2(y * m_stride + i * m_step, stages[0]);
                for (int k = 0; k < 8; ++k)
                    first[size_t(i + k)] = uint8_t(bits >> k & 1);
            }
            for (; i < n; ++i)
                first[size_t(i)] = Passes(y * m_stride + i * m_step, stages[0]);
            for (i = 0; i < n; ++i) {
                if (first[size_t(i)])
                    spots.push_back(Spot{y * m_stride + i * m_step, cv::Point(i * m_step, y)});
                else
                    ++i;
            }
        }
        for (size_t s = 1; s < stages.size() && !spots.empty(); ++s) {
            size_t kept = 0, i = 0;
            for (; i + 8 <= spots.size(); i += 8) {
                int offsets[8];
                for (int k = 0; k < 8; ++k)
                    offsets[k] = spots[i + size_t(k)].offset;
                const int bits = PassAnyAvx2(offsets, stages[s]);
                for (int k = 0; k < 8; ++k) {
                    if (bits >> k & 1)
                        spots[kept++] = spots[i + size_t(k)];
                }
            }
            for (; i < spots.size(); ++i) {
                if (Passes(spots[i].offset, stages[s]))
                    spots[kept++] = spots[i];
            }
            spots.resize(kept);
        }
        for (const Spot &spot : spots)
            hits.push_back(spot.at);
    }

    // Which of eight windows pass a stage, a bit each; load(o) gives their
    // eight integral values at offset o from each window's corner.
    template <typename Load>
    __attribute__((target("avx2"), always_inline)) inline int PassAvx2(const Stage &stage, Load load) const
    {
        __m256 total = _mm256_setzero_ps();
        for (int i = stage.first; i < stage.first + stage.count; ++i) {
            const Stump &s = m_cascade.m_stumps[size_t(i)];
            const int *o = m_grids[size_t(s.feature)].ofs;
            __m256i p[16];
            for (int k = 0; k < 16; ++k)
                p[k] = load(o[k]);
#define ZV_BLOCK(a, b, c, d) _mm256_add_epi32(_mm256_sub_epi32(_mm256_sub_epi32(p[a], p[b]), p[c]), p[d])
            const __m256i mid = ZV_BLOCK(5, 6, 9, 10);
            // The bit where the block is at least the middle one.
#define ZV_BIT(a, b, c, d, value) \
    _mm256_andnot_si256(_mm256_cmpgt_epi32(mid, ZV_BLOCK(a, b, c, d)), _mm256_set1_epi32(value))
            const __m256i code = _mm256_or_si256(
                _mm256_or_si256(_mm256_or_si256(ZV_BIT(0, 1, 4, 5, 128), ZV_BIT(1, 2, 5, 6, 64)),
                                _mm256_or_si256(ZV_BIT(2, 3, 6, 7, 32), ZV_BIT(6, 7, 10, 11, 16))),
                _mm256_or_si256(_mm256_or_si256(ZV_BIT(10, 11, 14, 15, 8), ZV_BIT(9, 10, 13, 14, 4)),
                                _mm256_or_si256(ZV_BIT(8, 9, 12, 13, 2), ZV_BIT(4, 5, 8, 9, 1))));
#undef ZV_BIT
#undef ZV_BLOCK
            // The subset is eight words: one permute picks each code's word.
            const __m256i subset = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(s.subset));
            const __m256i word = _mm256_permutevar8x32_epi32(subset, _mm256_srli_epi32(code, 5));
            const __m256i bit = _mm256_and_si256(
                _mm256_srlv_epi32(word, _mm256_and_si256(code, _mm256_set1_epi32(31))), _mm256_set1_epi32(1));
            const __m256 in = _mm256_castsi256_ps(_mm256_cmpeq_epi32(bit, _mm256_set1_epi32(1)));
            total = _mm256_add_ps(total, _mm256_blendv_ps(_mm256_set1_ps(s.fail), _mm256_set1_ps(s.pass), in));
        }
        return _mm256_movemask_ps(_mm256_cmp_ps(total, _mm256_set1_ps(stage.threshold), _CMP_GE_OQ));
    }

    // Eight windows of a row from the one at `offset`, m_step apart.
    __attribute__((target("avx2"))) int PassRowAvx2(int offset, const Stage &stage) const
    {
        const int *row = m_sum + offset;
        if (m_step == 1) {
            return PassAvx2(stage, [row](int o) __attribute__((target("avx2"), always_inline)) {
                return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(row + o));
            });
        }
        // Sixteen values, the even ones kept.
        return PassAvx2(stage, [row](int o) __attribute__((target("avx2"), always_inline)) {
            const __m256 lo = _mm256_loadu_ps(reinterpret_cast<const float *>(row + o));
            const __m256 hi = _mm256_loadu_ps(reinterpret_cast<const float *>(row + o + 8));
            const __m256 evens = _mm256_shuffle_ps(lo, hi, _MM_SHUFFLE(2, 0, 2, 0));
            return _mm256_permute4x64_epi64(_mm256_castps_si256(evens), _MM_SHUFFLE(3, 1, 2, 0));
        });
    }

    // Eight windows anywhere.
    __attribute__((target("avx2"))) int PassAnyAvx2(const int *offsets, const Stage &stage) const
    {
        const __m256i at = _mm256_loadu_si256(reinterpret_cast<const __m256i *>(offsets));
        const int *sum = m_sum;
        return PassAvx2(stage, [at, sum](int o) __attribute__((target("avx2"), always_inline)) {
            return _mm256_i32gather_epi32(sum, _mm256_add_epi32(at, _mm256_set1_epi32(o)), 4);
        });
    }
#endif

    const LbpCascade &m_cascade;
    const int m_step;
    cv::Mat m_buffer;
    const int *m_sum = nullptr;
    int m_stride = 0;
    cv::Size m_positions; // of a window's corner, across and down
    std::vector<Grid> m_grids;
};

void LbpCascade::SetVectorised(bool on)
{
#ifdef ZV_LBP_AVX2
    g_vectorised = on && __builtin_cpu_supports("avx2");
#else
    (void)on;
#endif
}

bool LbpCascade::Load(const std::string &path)
{
    m_features.clear();
    m_stumps.clear();
    m_stages.clear();
    cv::FileStorage fs;
    try {
        if (!fs.open(path, cv::FileStorage::READ))
            return false;
    } catch (const cv::Exception &) {
        return false;
    }
    const cv::FileNode root = fs["cascade"];
    if (!root.isMap() || std::string(root["featureType"]) != "LBP" ||
        int(root["featureParams"]["maxCatCount"]) != 256)
        return false;
    m_window = cv::Size(int(root["width"]), int(root["height"]));
    for (const cv::FileNode &f : root["features"]) {
        std::vector<int> r;
        f["rect"] >> r;
        // A 3 x 3 block of these cells must fit the window.
        if (r.size() != 4 || r[0] < 0 || r[1] < 0 || r[2] <= 0 || r[3] <= 0 || r[0] + 3 * r[2] > m_window.width ||
            r[1] + 3 * r[3] > m_window.height)
            return false;
        m_features.emplace_back(r[0], r[1], r[2], r[3]);
    }
    for (const cv::FileNode &s : root["stages"]) {
        Stage stage{int(m_stumps.size()), 0, float(s["stageThreshold"]) - kThresholdEps};
        for (const cv::FileNode &w : s["weakClassifiers"]) {
            std::vector<int> nodes;
            std::vector<float> leaves;
            w["internalNodes"] >> nodes;
            w["leafValues"] >> leaves;
            // A stump: one split (left, right, feature, 256-bit subset), two leaves.
            if (nodes.size() != 11 || leaves.size() != 2 || nodes[2] < 0 || nodes[2] >= int(m_features.size())) {
                m_stages.clear();
                return false;
            }
            Stump stump{nodes[2], leaves[0], leaves[1], {}};
            for (int i = 0; i < 8; ++i)
                stump.subset[i] = uint32_t(nodes[size_t(3 + i)]);
            m_stumps.push_back(stump);
            ++stage.count;
        }
        m_stages.push_back(stage);
    }
    if (m_window.width <= 0 || m_window.height <= 0)
        m_stages.clear();
    return !m_stages.empty();
}

void LbpCascade::Detect(const cv::Mat &picture, double step, int neighbours, cv::Size minSize, cv::Size maxSize,
                        std::vector<cv::Rect> &found) const
{
    found.clear();
    if (Empty() || picture.empty() || picture.type() != CV_8UC1 || step <= 1)
        return;
    if (maxSize.width <= 0 || maxSize.height <= 0)
        maxSize = picture.size();
    std::vector<cv::Point> corners;
    for (double factor = 1;; factor *= step) {
        const cv::Size window(cvRound(m_window.width * factor), cvRound(m_window.height * factor));
        if (window.width > maxSize.width || window.height > maxSize.height || window.width > picture.cols ||
            window.height > picture.rows)
            break;
        if (window.width < minSize.width || window.height < minSize.height)
            continue;
        const float scale = float(factor);
        corners.clear();
        Scale(*this, picture, scale).Scan(corners);
        for (const cv::Point &c : corners)
            found.emplace_back(cvRound(c.x * scale), cvRound(c.y * scale), window.width, window.height);
    }
    if (neighbours > 0)
        cv::groupRectangles(found, neighbours, kGroupEps);
}

} // namespace zv
