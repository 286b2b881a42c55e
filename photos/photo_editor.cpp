/*
 * Makes preview edits on a photo and tells nobody. TPlainPhotoEditor passes each IPhotoEditor call
 * straight to the matching Apply function, or to the photo's own reset, and PlainPhotoEditor
 * returns one shared instance of it.
 */
#include "photos/photo_editor.h"

#include "photos/thumb_data.h"

namespace zv {

namespace {

class TPlainPhotoEditor final : public IPhotoEditor {
public:
    void SetCropRect(TThumbData &photo, int format, const TRect &crop) override { ApplyCropRect(photo, format, crop); }
    void AddRedEyeRect(TThumbData &photo, const TRect &box) override { ApplyRedEyeRect(photo, box); }
    void SetColors(TThumbData &photo, const TColorLevels &levels) override { ApplyColors(photo, levels); }
    void ResetEdits(TThumbData &photo) override { photo.ResetEdits(); }
};

} // namespace

bool ApplyCropRect(TThumbData &photo, int format, const TRect &crop)
{
    _FormatInfo *info = photo.GetFormatInfo(format);
    // A crop equal to the stored one but not yet marked as chosen still gets through, so it
    // becomes chosen.
    if (!info || (info->CropRect == crop && info->HasCropRect))
        return false;
    info->CropRect = crop;
    info->HasCropRect = true;
    return true;
}

void ApplyRedEyeRect(TThumbData &photo, const TRect &box)
{
    photo.AddRedEyeRect(box.left, box.top, box.right, box.bottom);
}

void ApplyColors(TThumbData &photo, const TColorLevels &levels)
{
    photo.SetCyanRed(levels.cyanRed);
    photo.SetMagentaGreen(levels.magentaGreen);
    photo.SetYellowBlue(levels.yellowBlue);
    photo.SetBrightness(levels.brightness);
    photo.SetContrast(levels.contrast);
}

IPhotoEditor &PlainPhotoEditor()
{
    // Made on the first call; every later call returns this same editor.
    static TPlainPhotoEditor editor;
    return editor;
}

} // namespace zv
