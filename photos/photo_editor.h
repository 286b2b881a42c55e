#pragma once

#include "records/edit_info.h"

namespace zv {

class TThumbData;

// The colour levels the colour dialog sets in one go.
struct TColorLevels {
    int cyanRed = 0;
    int magentaGreen = 0;
    int yellowBlue = 0;
    double brightness = 0.0;
    double contrast = 1.0;
};

// Where the preview's edits are made. The order's owner makes each change
// and tells the windows that show the photo, so no window learns of an edit
// from another window. photo is the item edited: the order's photo or a
// preview copy that shares its record. Window thread only.
class IPhotoEditor {
public:
    virtual ~IPhotoEditor() = default;
    // The customer's crop of format (marked as chosen); nothing without an
    // entry for format.
    virtual void SetCropRect(TThumbData &photo, int format, const TRect &crop) = 0;
    virtual void AddRedEyeRect(TThumbData &photo, const TRect &box) = 0;
    virtual void SetColors(TThumbData &photo, const TColorLevels &levels) = 0;
    // Back to the unedited picture; order entries stay.
    virtual void ResetEdits(TThumbData &photo) = 0;
};

// The changes themselves, for the editors. ApplyCropRect is false when the
// photo has no entry for format or the crop was chosen as it is already.
bool ApplyCropRect(TThumbData &photo, int format, const TRect &crop);
void ApplyRedEyeRect(TThumbData &photo, const TRect &box);
void ApplyColors(TThumbData &photo, const TColorLevels &levels);

// Makes the changes and tells nobody: for a preview that shows no order.
IPhotoEditor &PlainPhotoEditor();

} // namespace zv
