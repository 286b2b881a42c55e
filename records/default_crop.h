#pragma once

#include "records/edit_info.h"

#include <QList>
#include <QSize>

namespace zv {

// Frame of a format for an entry without a crop of the customer's:
// landscape (the larger side across) when the picture is wider than tall.
QSize DefaultCropFrame(int width, int height, int formatWidth, int formatHeight);

// The largest rectangle of the frame's aspect ratio that fits a picture of
// width x height, centred. The one default crop of the program: the
// preview, the order summary and the print preparation all take it from
// here, so a print never depends on which windows were shown. Empty for an
// empty picture or frame.
TRect CentredCrop(int width, int height, QSize frame);

// The window `crop` slid (never resized) inside width x height so that it
// holds faces with a margin: each face box grown by half its height above
// and a quarter below, above as the picture stands upright after
// uprightTurns quarter turns clockwise. When all cannot be held, the
// largest group that can, taking the largest faces first; among the
// positions that hold the group the one nearest the centre of `crop`.
// `crop` itself when there are no faces or none fits.
TRect SlideCropToFaces(const TRect &crop, int width, int height, const QList<TRect> &faces, int uprightTurns = 0);

} // namespace zv
