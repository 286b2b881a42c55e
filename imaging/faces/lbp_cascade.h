#pragma once

#include <opencv2/core.hpp>

#include <cstdint>
#include <string>
#include <vector>

namespace zv {

// A boosted cascade of multi-block LBP stumps as OpenCV trains and stores
// them (the cascades of opencv-data), run over the same windows with the
// same answers as cv::CascadeClassifier::detectMultiScale. Where the
// processor has AVX2 the first stage runs on eight neighbouring windows at
// once and the later ones on eight survivors at once: on a textured photo,
// where most windows pass the first stage, less than half of OpenCV's time.
class LbpCascade {
public:
    // False, and empty, for a file that is missing or not such a cascade.
    bool Load(const std::string &path);
    bool Empty() const { return m_stages.empty(); }
    cv::Size Window() const { return m_window; }

    // As detectMultiScale(picture, found, step, neighbours, 0, minSize,
    // maxSize) on a grey picture; an empty maxSize has no top. Const and
    // without scratch state: one cascade serves any number of threads.
    void Detect(const cv::Mat &picture, double step, int neighbours, cv::Size minSize, cv::Size maxSize,
                std::vector<cv::Rect> &found) const;

    // Whether AVX2 is used where the processor has it (the default); off,
    // every window goes through the plain loop, as on other processors.
    static void SetVectorised(bool on);

private:
    struct Stump {
        int feature;
        float pass, fail; // added when the code's bit is in the subset, when not
        uint32_t subset[8];
    };
    struct Stage {
        int first, count;
        float threshold;
    };
    class Scale;

    cv::Size m_window;
    std::vector<cv::Rect> m_features; // a cell of each 3 x 3 block
    std::vector<Stump> m_stumps;
    std::vector<Stage> m_stages;
};

} // namespace zv
