#pragma once

#include "records/edit_info.h"

#include <QImage>
#include <QList>
#include <QSize>
#include <QString>

namespace zv {

// The detector's own picture of a photo: grey, its short side reduced to
// FaceSearchSide when longer. Make it once from the small decode and hand
// it to FindFaces, which then neither converts nor scales again.
constexpr int FaceSearchSide = 256;
QImage FaceSearchPicture(const QImage &small);
// The size a picture of width x height is searched at.
QSize FaceSearchSize(int width, int height);

// Finds faces, frontal and in profile, in a small picture of a photo (a
// thumbnail-sized decode, or its FaceSearchPicture), searched as it stands
// upright after uprightTurns quarter turns clockwise (its EXIF orientation).
// Faces below a tenth of the short side are left out. The boxes come back
// in the photo's own stored pixels (fullWidth x fullHeight), largest first.
// Loads the cascades of the system's OpenCV data once; none when they are
// missing. Any thread, several at once.
QList<TRect> FindFaces(const QImage &small, int fullWidth, int fullHeight, int uprightTurns = 0);

// Whether the cascades could be loaded on this machine.
bool FaceDetectionAvailable();

// The folder the cascades are read from; ZV_FACE_CASCADES overrides it.
QString FaceCascadeFolder();

} // namespace zv
