#pragma once

#include "records/edit_info.h"

#include <QPointF>
#include <QSize>

namespace zv {

// The red-eye marker's size on a picture of width x height: 3 % of each
// side, truncated.
QSize RedEyeBoxSize(int width, int height);

// A box of size centred on a point of the picture and pushed back inside it.
TRect RedEyeBoxAt(QPointF centre, QSize size, int width, int height);

} // namespace zv
