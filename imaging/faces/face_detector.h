#pragma once

#include "records/edit_info.h"

#include <QImage>
#include <QList>
#include <QString>

namespace zv {

// Finds faces, frontal and in profile, in a small decode of a photo (a
// thumbnail-sized picture, e.g. the 1/8 DCT decode). The boxes come back in
// the photo's own pixels (fullWidth x fullHeight), largest first. Loads the
// cascades of the system's OpenCV data once per thread; none when they are
// missing. Any thread; touches nothing shared.
QList<TRect> FindFaces(const QImage &small, int fullWidth, int fullHeight);

// Whether the cascades could be loaded on this machine.
bool FaceDetectionAvailable();

// The folder the cascades are read from; ZV_FACE_CASCADES overrides it.
QString FaceCascadeFolder();

} // namespace zv
