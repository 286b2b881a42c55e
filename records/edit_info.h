#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>

namespace zv {

// A rectangle in pixels: left, top, right, bottom.
struct TRect {
    int32_t left = 0;
    int32_t top = 0;
    int32_t right = 0;
    int32_t bottom = 0;
    bool IsEmpty() const { return right <= left || bottom <= top; }
    friend bool operator==(const TRect &, const TRect &) = default;
};

// The faces found in a photo, in its stored pixels, and the quarter turns
// clockwise that stand it upright (its EXIF orientation): they say which
// side of a face is above it.
struct TFaces {
    QList<TRect> Boxes;
    int UprightTurns = 0;
};

// The most prints of one photo in one format: what every quantity field
// takes (three digits), so that no total of the order can wrap.
inline constexpr int32_t kMaxPrintQuantity = 999;

// One order entry of a photo for one price-list format.
struct _FormatInfo {
    int32_t Quantity = 0;
    QString Gradation;
    QString ColorMode;
    QString Cropping;
    TRect CropRect;
    bool HasCropRect = false;
    friend bool operator==(const _FormatInfo &, const _FormatInfo &) = default;
};

// Edits and order entries of a photo, shared through std::shared_ptr by the
// items that show it (grid item and preview copy). Window thread only: the
// loader renders from a copy taken there.
struct _EditInfo {
    bool Modified = false;
    double Contrast = 1.0;
    double Brightness = 0.0;
    QList<_FormatInfo> Formats;
    QList<_FormatInfo> SavedFormats;
    int32_t CyanRed = 0;
    int32_t MagentaGreen = 0;
    int32_t YellowBlue = 0;
    QList<TRect> RedEyeRects;
    // Counts the picture edits; a picture rendered for an older count is
    // stale.
    uint64_t Generation = 0;
    // Faces found in the picture, for the default crop to hold; null while
    // unknown or when the face-aware crop is off.
    std::shared_ptr<const TFaces> Faces;
};

} // namespace zv
