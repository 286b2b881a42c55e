#include "photos/thumb_render.h"

#include "imaging/faces/face_detector.h"
#include "photos/face_finder.h"

namespace zv {

TThumbPicture RenderThumbnail(const TThumbSnapshot &snapshot, QSize box)
{
    TThumbPicture picture;
    std::unique_ptr<TImage> image = TImage::FromFile(snapshot.WorkPath);
    if (!image)
        return picture;
    picture.Width = image->Width();
    picture.Height = image->Height();
    picture.UprightTurns = image->UprightTurns();
    // The file's one small decode serves the face finder too: for a photo
    // it waits for, made as large as the detector searches (a 1/4 decode
    // where the eighth would be too small), the grid's own size otherwise.
    std::unique_ptr<TImage> reduced;
    std::unique_ptr<TImage> fitted =
        FitImage(std::move(image), box.width(), box.height(), snapshot.FastThumbnail, snapshot.InterpolationMode,
                 snapshot.FaceSearch ? &reduced : nullptr, FaceSearchSize(picture.Width, picture.Height));
    if (reduced)
        picture.FaceSearch = FaceSearchPicture(*reduced, picture.Width, picture.Height);
    if (snapshot.ApplyEdits && fitted) {
        TRenderParams params = snapshot.Edits;
        params.Width = picture.Width;
        params.Height = picture.Height;
        // A picture the edits cannot be rendered on is shown unedited.
        if (std::unique_ptr<TImage> edited = RenderEdits(*fitted, fitted->Width(), fitted->Height(), params)) {
            picture.Source = std::move(fitted);
            fitted = std::move(edited);
        }
    }
    if (fitted && snapshot.Rotation != 0)
        fitted->RotateFlip(snapshot.Rotation / 90);
    picture.Image = std::move(fitted);
    return picture;
}

} // namespace zv
