#pragma once

namespace zv {

// Commands of the main view that the preview carries out.
enum PreviewCommand : int {
    kCmdRotateLeft = 32775,
    kCmdRotateRight = 32776,
    kCmdZoomIn = 32777,
    kCmdZoomOut = 32778,
    kCmdActualSize = 32779,
    kCmdFitSize = 32780,
    kCmdCrop = 32782,
    kCmdRedEye = 32783,
    kCmdColorEdit = 32784,
    kCmdRestore = 32785,
};

} // namespace zv
