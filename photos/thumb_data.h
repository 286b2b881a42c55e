#pragma once

#include "imaging/image.h"
#include "imaging/print_render.h"
#include "photos/thumb_render.h"
#include "records/edit_info.h"

#include <QImage>
#include <QSize>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

class QPainter;

namespace zv {

// A print file to write off the window thread: the photo's file, the target
// and the edits, copied from the item on the window thread.
struct TPrintFileJob {
    QString source; // the user's file
    QString target;
    double scale = 1.0;
    TRenderParams params;
};

// Writes the job's print file as PreparePrintFile does: rendered, or, when
// that fails or cannot be read back, the user's file copied (the reason goes
// to the log). Touches no photo item: any thread. False when even the copy
// failed.
bool WritePrintFileJob(const TPrintFileJob &job);

// Print quality of a photo for a format.
enum { kQualityUndetermined = 0, kQualityGood = 1, kQualityMedium = 2, kQualityPoor = 3 };

// One picture file as the program knows it: its file, its display image
// and the order entries and edits made for it.
//
// Threads: the window thread is the only one that calls an item, order
// entries, edits and pictures alike. A loader works on a Snapshot taken on
// the window thread and hands back a finished picture that the window
// thread installs (InstallPicture), or drops when it is stale. Ready keeps
// its meaning (clear while Image is replaced: DrawImage draws nothing);
// the exchange of Image and the drawing also share one guard.
class TThumbData {
public:
    explicit TThumbData(const QString &path = QString());
    // Copies file and size, shares the other item's edits; no pictures.
    TThumbData(const TThumbData &other);
    TThumbData &operator=(const TThumbData &) = delete;
    virtual ~TThumbData();

    // Order entries, by price-list format index.
    void SetQuantity(int format, int quantity);
    int GetQuantity(int format) const;
    _FormatInfo *GetFormatInfo(int format);
    // Walk of the formats with a quantity above 0; a position is
    // format * 65536 + 1, or 0 at the end.
    intptr_t GetFirstFormatPosition() const;
    void GetNextFormat(intptr_t &position, int &format, int &quantity) const;
    void SaveFormats();
    // Back to the user's file and the saved entries.
    void RestoreFormats();

    // The default crop of a frame shape for this picture (Width x Height):
    // centred, or slid to hold the faces when Edits->Faces holds them.
    // Empty while the picture's size is unknown.
    TRect DefaultCrop(QSize frame) const;
    // The default crop of a format (sizes in mm) oriented like the picture.
    TRect DefaultCropFor(int formatWidth, int formatHeight) const;
    // The crop an entry prints with: the customer's (HasCropRect), else the
    // format's default. Stores nothing, so no window changes a print.
    TRect CropFor(int format, int formatWidth, int formatHeight);
    // The crop an entry goes to the laboratory and the order file with: the
    // customer's, or a default slid to hold faces; none for a centred
    // default, which the laboratory makes itself.
    std::optional<TRect> CropToSend(int format, int formatWidth, int formatHeight);

    // Edits; each setter re-renders Image. Out-of-range values are ignored.
    void SetBrightness(double brightness);
    void SetContrast(double contrast);
    void SetCyanRed(int level);
    void SetMagentaGreen(int level);
    void SetYellowBlue(int level);
    double GetBrightness() const;
    double GetContrast() const;
    int GetCyanRed() const;
    int GetMagentaGreen() const;
    int GetYellowBlue() const;
    void AddRedEyeRect(int left, int top, int right, int bottom);
    int GetRedEyeCount() const;
    TRect GetRedEyeRect(int index) const;
    // Back to the unedited picture; order entries stay.
    void ResetEdits();
    // The shared record, made on first need.
    _EditInfo *GetEdits();

    // Identity of this item for the whole run; a copy gets its own.
    uint64_t Serial() const { return m_serial; }
    // What a loader needs to render the display image as LoadImage,
    // FitImage and RefreshImage would.
    TThumbSnapshot Snapshot() const;
    // Installs a picture rendered from snapshot as if LoadImage, FitImage
    // and RefreshImage had run. False (nothing changes) when the item is
    // loaded already or the snapshot is stale: another file, turn or edits.
    bool InstallPicture(const TThumbSnapshot &snapshot, TThumbPicture picture);

    // Reads WorkPath into Image (false at once when there is one). A file
    // that cannot be decoded still ends Loaded with 0 x 0. With autoRotate
    // the picture is turned as its EXIF orientation says.
    bool LoadImage(bool autoRotate = false);
    void RotateImage(int step);
    void FitImage(int width, int height);
    // Draws Image fitted and centred into the box when Ready and Loaded;
    // the rectangle drawn into goes to drawn. False when nothing was drawn.
    virtual bool DrawImage(QPainter &painter, int x, int y, int width, int height, TRect *drawn = nullptr);
    // The unedited picture at the display image's size, unturned; made on
    // first need. Null without a display image.
    std::shared_ptr<const TImage> GetSourceImage();
    void RefreshImage();
    // Size of the display image (0 x 0 without one).
    QSize ImageSize() const;
    // A copy of the display image as drawn (null without one).
    QImage DisplayImage() const;

    // 0 undetermined, 1 good, 2 medium, 3 poor, from the picture's size and
    // the format's size in millimetres.
    int GetPrintQuality(int formatWidth, int formatHeight) const;

    // Print files.
    std::unique_ptr<TImage> RenderEdits(const TImage &source, int width, int height);
    bool WritePrintFile(const QString &source, const QString &target, bool copyAsIs, double scale);
    // Writes the print file into folder (named `name`, else after WorkPath)
    // and makes it WorkPath; false leaves WorkPath as it was.
    bool PrepareFile(const QString &folder, bool copyAsIs, double scale, const QString &name = QString());
    // What the dispatch does (WritePrintFileJob), then WorkPath names the
    // file written. False, WorkPath unchanged, only when even the copy failed.
    bool PreparePrintFile(const QString &folder, double scale, const QString &name = QString());
    // PreparePrintFile's work for another thread; the window thread sets
    // WorkPath to the job's target once it is written.
    TPrintFileJob PrintFileJob(const QString &folder, double scale, const QString &name = QString()) const;

    static void FitSize(int w, int h, int boxWidth, int boxHeight, int *fittedWidth, int *fittedHeight);

    QString Path;
    QString WorkPath;
    QString DisplayName;
    QString Extension;
    std::atomic<int32_t> Width{0};
    std::atomic<int32_t> Height{0};
    std::atomic<bool> Loaded{false};
    std::atomic<bool> Ready{false};
    std::shared_ptr<_EditInfo> Edits;
    int32_t Rotation = 0;
    int32_t InterpolationMode = ZV_INTERPOLATION_LOW_QUALITY;
    bool FastThumbnail = true;
    int32_t JpegQuality = 90;
    // The file as it was when the item joined its array (the order): size
    // in bytes (-1: no file) and last modification, in ms since the epoch.
    // The dispatch sends nothing that changed since.
    qint64 AddedSize = -1;
    qint64 AddedModifiedMs = 0;

protected:
    TRenderParams RenderParams() const;
    // Where PrepareFile writes: folder, then name or WorkPath's file name.
    QString PrintFileTarget(const QString &folder, const QString &name) const;
    // Exchanges Image under the guard.
    void SetImage(std::unique_ptr<TImage> image);
    void SetReady(bool ready);
    // After a change of the picture edits: counts it and re-renders.
    void EditsChanged();

    std::unique_ptr<TImage> Image;
    std::shared_ptr<const TImage> SourceImage;
    // Guards Image's exchange against drawing.
    mutable std::mutex m_imageGuard;

private:
    uint64_t m_serial;
};

} // namespace zv
