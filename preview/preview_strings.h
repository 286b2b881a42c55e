/*
 * Identifiers passed to LoadString for the preview's texts, the crop tool's labels and quality
 * words, and the colour dialog; kStrInfoSize, kStrInfoKb and kStrCropQuality are read as printf
 * formats.
 */
#pragma once

namespace zv {

// String identifiers of the preview and the colour dialog.
enum PreviewString : int {
    kStrColorEditTitle = 2013,
    kStrBeforeChanges = 2035,
    kStrAfterChanges = 2036,
    kStrReset = 2055,
    kStrPortrait = 32863,
    kStrLandscape = 32864,
    kStrInfoSize = 33501,
    kStrInfoKb = 33502,
    kStrConfirm = 33503,
    kStrCancel = 33504,
    kStrPreviewName = 33505,
    kStrCyanRed = 33506,
    kStrMagentaGreen = 33507,
    kStrYellowBlue = 33508,
    kStrBrightness = 33509,
    kStrContrast = 33510,
    kStrCropQuality = 33511,
    kStrQualityGood = 33512,
    kStrQualityMedium = 33513,
    kStrQualityPoor = 33514,
    kStrClickForPreview = 34007,
};

} // namespace zv
