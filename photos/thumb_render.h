#pragma once

#include "imaging/image.h"
#include "imaging/print_render.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <cstdint>
#include <memory>

namespace zv {

// What a loader renders for one photo item: a copy of the item's file,
// drawing settings, turn and edits, taken on the window thread. Nothing in
// it points back into the item.
struct TThumbSnapshot {
    uint64_t Serial = 0;         // the item it was taken from
    uint64_t EditGeneration = 0; // the item's edit count at the time
    QString WorkPath;
    int Rotation = 0;
    bool FastThumbnail = true;
    int InterpolationMode = ZV_INTERPOLATION_LOW_QUALITY;
    bool ApplyEdits = false;     // the edits were modified: render them in
    TRenderParams Edits;         // Width and Height are filled in by the decode
    bool FaceSearch = false;     // a face finder waits for the file: hand it the decode
};

// A finished picture for the window thread to install into its item.
struct TThumbPicture {
    std::unique_ptr<TImage> Image;        // fitted, edited, turned; null when the file did not decode
    std::shared_ptr<const TImage> Source; // unedited and unturned at Image's size; only with edits
    int Width = 0;                        // the file's pixel size
    int Height = 0;
    QImage FaceSearch; // with the snapshot's FaceSearch: the small decode as the detector takes it
    int UprightTurns = 0; // the file's EXIF orientation, as TImage::UprightTurns
};

// Decodes the snapshot's file fitted into box, applies its edits and turn.
// Touches nothing but its arguments: safe on any thread.
TThumbPicture RenderThumbnail(const TThumbSnapshot &snapshot, QSize box);

} // namespace zv
