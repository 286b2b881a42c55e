/*
 * Holds one photo's state for the window thread: its file paths, pixel size, order entries per
 * format, picture edits and the display image. Loading, fitting, turning and re-rendering all
 * replace Image under m_imageGuard and clear Ready meanwhile, so DrawImage and DisplayImage, which
 * require Ready and Loaded, never see a half-replaced picture. Edit setters write into the shared
 * _EditInfo record and call EditsChanged, which bumps Generation and re-renders from the cached
 * unturned SourceImage. A loader thread can instead render from a Snapshot and hand the result to
 * InstallPicture, which rejects it once serial, path, turn or edit generation has moved on. Print
 * files are rendered from Path with RenderParams, and WritePrintFileJob falls back to a plain
 * copy.
 */
#include "photos/thumb_data.h"

#include "imaging/imaging_library.h"
#include "records/default_crop.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QPainter>

#include <algorithm>
#include <vector>

namespace zv {

namespace {

// The brightness and contrast setters reject values outside these bounds instead of clamping them,
// so a rejected value stores nothing and triggers no re-render.
constexpr double kMinBrightness = -0.21;
constexpr double kMaxBrightness = 0.21;
constexpr double kMinContrast = 0.49;
constexpr double kMaxContrast = 1.51;

QString FileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

// Only the text after the last dot of the bare file name counts, so "a.tar.gz" gives "gz" and a
// name without a dot gives an empty string.
QString ExtensionOf(const QString &path)
{
    const QString name = FileNameOf(path);
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : name.mid(dot + 1);
}

// Why the print file of source could not be rendered into target.
QString RenderFailure(const QString &source, const QString &target)
{
    // The checks run in order and the first one that holds is reported; the final message is what
    // remains when every check passed.
    const QFileInfo written(target);
    if (written.isFile() && written.size() == 0)
        return QStringLiteral("the written file is empty");
    if (!IsImagingLibraryLoaded())
        return QStringLiteral("the imaging library is not loaded");
    ZvGuid clsid{};
    if (FindEncoder(written.suffix(), &clsid) < 0)
        return QStringLiteral("no encoder for \"%1\"").arg(written.suffix());
    if (!QFileInfo(source).isFile())
        return QStringLiteral("the photo is not a regular file");
    if (!TImage::FromFile(source))
        return QStringLiteral("the photo cannot be decoded");
    return QStringLiteral("the file cannot be written into %1").arg(written.absolutePath());
}

// A copy keeps the user file's permissions; the working copy must be ours.
void MakeOwnWorkingCopy(const QString &path)
{
    // Adds owner read and write to whatever bits the copy carried, so a read-only user file does
    // not produce a read-only working copy.
    QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

uint64_t NextSerial()
{
    // Shared by all items and threads; the pre-increment makes the first serial 1, so 0 is never
    // handed out.
    static std::atomic<uint64_t> next{0};
    return ++next;
}

} // namespace

// WorkPath starts as the user's file and moves to a print file only when PrepareFile or
// PreparePrintFile succeeds; RestoreFormats moves it back.
TThumbData::TThumbData(const QString &path)
    : Path(path), WorkPath(path), DisplayName(FileNameOf(path)), Extension(ExtensionOf(path)), m_serial(NextSerial())
{
}

// Image, SourceImage, Loaded and Ready are not copied, so the copy must be loaded again, and its
// fresh serial keeps loader results meant for the original from installing into it.
TThumbData::TThumbData(const TThumbData &other)
    : Path(other.Path),
      WorkPath(other.WorkPath),
      DisplayName(other.DisplayName),
      Extension(other.Extension),
      Width(other.Width.load()),
      Height(other.Height.load()),
      FastThumbnail(other.FastThumbnail),
      AddedSize(other.AddedSize),
      AddedModifiedMs(other.AddedModifiedMs),
      m_serial(NextSerial())
{
    // Creating the record on the original first lets both items hold the same _EditInfo, so edits
    // made through either are seen by both, even when the original had none yet.
    const_cast<TThumbData &>(other).GetEdits();
    Edits = other.Edits;
}

TThumbData::~TThumbData() = default;

_EditInfo *TThumbData::GetEdits()
{
    // Created lazily; readers such as GetQuantity and the edit getters treat a null Edits as
    // defaults instead of creating it.
    if (!Edits)
        Edits = std::make_shared<_EditInfo>();
    return Edits.get();
}

void TThumbData::EditsChanged()
{
    // The bumped Generation is what makes InstallPicture reject a picture rendered from an older
    // Snapshot.
    _EditInfo *e = GetEdits();
    e->Modified = true;
    ++e->Generation;
    RefreshImage();
}

void TThumbData::SetQuantity(int format, int quantity)
{
    // Negative indexes are ignored. A larger index grows Formats: format 3 on an empty list makes
    // four entries, and only the last one gets the clamped quantity.
    if (format < 0)
        return;
    _EditInfo *e = GetEdits();
    if (format >= e->Formats.size())
        e->Formats.resize(format + 1);
    e->Formats[format].Quantity = std::clamp(quantity, 0, kMaxPrintQuantity);
}

int TThumbData::GetQuantity(int format) const
{
    if (!Edits || format < 0 || format >= Edits->Formats.size())
        return 0;
    return Edits->Formats[format].Quantity;
}

_FormatInfo *TThumbData::GetFormatInfo(int format)
{
    if (!Edits || format < 0 || format >= Edits->Formats.size())
        return nullptr;
    return &Edits->Formats[format];
}

// The index is packed above the low bits: format 2 gives 2 * 65536 + 1 = 131073. The +1 keeps
// format 0 distinct from the end marker 0.
intptr_t TThumbData::GetFirstFormatPosition() const
{
    if (!Edits)
        return 0;
    for (int i = 0; i < Edits->Formats.size(); ++i)
        if (Edits->Formats[i].Quantity > 0)
            return intptr_t(i) * 65536 + 1;
    return 0;
}

void TThumbData::GetNextFormat(intptr_t &position, int &format, int &quantity) const
{
    // This reverses the packing: (131073 - 1) / 65536 = 2. The given format is reported as it
    // stands, and position then advances to the next positive quantity, or to 0.
    const int index = int((position - 1) / 65536);
    if (position <= 0 || !Edits || index >= Edits->Formats.size()) {
        position = 0;
        return;
    }
    format = index;
    quantity = Edits->Formats[index].Quantity;
    position = 0;
    for (int i = index + 1; i < Edits->Formats.size(); ++i) {
        if (Edits->Formats[i].Quantity > 0) {
            position = intptr_t(i) * 65536 + 1;
            break;
        }
    }
}

void TThumbData::SaveFormats()
{
    _EditInfo *e = GetEdits();
    e->SavedFormats = e->Formats;
}

void TThumbData::RestoreFormats()
{
    // Drops a prepared print file as the working source along with the entries.
    WorkPath = Path;
    _EditInfo *e = GetEdits();
    e->Formats = e->SavedFormats;
}

TRect TThumbData::DefaultCrop(QSize frame) const
{
    const TRect centred = CentredCrop(Width, Height, frame);
    if (!Edits || !Edits->Faces)
        return centred;
    return SlideCropToFaces(centred, Width, Height, Edits->Faces->Boxes, Edits->Faces->UprightTurns);
}

TRect TThumbData::DefaultCropFor(int formatWidth, int formatHeight) const
{
    return DefaultCrop(DefaultCropFrame(Width, Height, formatWidth, formatHeight));
}

TRect TThumbData::CropFor(int format, int formatWidth, int formatHeight)
{
    const _FormatInfo *info = GetFormatInfo(format);
    // A customer crop that is set but empty falls back to the default here, whereas CropToSend
    // returns it as set.
    if (info && info->HasCropRect && !info->CropRect.IsEmpty())
        return info->CropRect;
    return DefaultCropFor(formatWidth, formatHeight);
}

std::optional<TRect> TThumbData::CropToSend(int format, int formatWidth, int formatHeight)
{
    const _FormatInfo *info = GetFormatInfo(format);
    if (!info)
        return std::nullopt;
    if (info->HasCropRect)
        return info->CropRect;
    // Without face boxes the default is the centred crop, which is not sent. A slid crop that came
    // out empty or equal to the centred one is not sent either.
    if (!Edits || !Edits->Faces || Edits->Faces->Boxes.isEmpty())
        return std::nullopt;
    const QSize frame = DefaultCropFrame(Width, Height, formatWidth, formatHeight);
    const TRect slid = DefaultCrop(frame);
    if (slid.IsEmpty() || slid == CentredCrop(Width, Height, frame))
        return std::nullopt;
    return slid;
}

void TThumbData::SetBrightness(double brightness)
{
    if (brightness < kMinBrightness || brightness > kMaxBrightness)
        return;
    GetEdits()->Brightness = brightness;
    EditsChanged();
}

void TThumbData::SetContrast(double contrast)
{
    if (contrast < kMinContrast || contrast > kMaxContrast)
        return;
    GetEdits()->Contrast = contrast;
    EditsChanged();
}

void TThumbData::SetCyanRed(int level)
{
    // Colour levels are stored without any range check, unlike brightness and contrast.
    GetEdits()->CyanRed = level;
    EditsChanged();
}

void TThumbData::SetMagentaGreen(int level)
{
    GetEdits()->MagentaGreen = level;
    EditsChanged();
}

void TThumbData::SetYellowBlue(int level)
{
    GetEdits()->YellowBlue = level;
    EditsChanged();
}

// Without an edit record each getter reports the neutral value that ResetEdits writes: 1.0 for
// contrast, 0 otherwise.
double TThumbData::GetBrightness() const { return Edits ? Edits->Brightness : 0.0; }
double TThumbData::GetContrast() const { return Edits ? Edits->Contrast : 1.0; }
int TThumbData::GetCyanRed() const { return Edits ? Edits->CyanRed : 0; }
int TThumbData::GetMagentaGreen() const { return Edits ? Edits->MagentaGreen : 0; }
int TThumbData::GetYellowBlue() const { return Edits ? Edits->YellowBlue : 0; }

void TThumbData::AddRedEyeRect(int left, int top, int right, int bottom)
{
    // Duplicates are kept, and each added rectangle triggers a full re-render.
    GetEdits()->RedEyeRects.append(TRect{left, top, right, bottom});
    EditsChanged();
}

int TThumbData::GetRedEyeCount() const
{
    return Edits ? int(Edits->RedEyeRects.size()) : 0;
}

TRect TThumbData::GetRedEyeRect(int index) const
{
    if (!Edits || index < 0 || index >= Edits->RedEyeRects.size())
        return TRect{};
    return Edits->RedEyeRects[index];
}

void TThumbData::ResetEdits()
{
    _EditInfo *e = GetEdits();
    e->Contrast = 1.0;
    e->Brightness = 0.0;
    e->CyanRed = e->MagentaGreen = e->YellowBlue = 0;
    e->RedEyeRects.clear();
    // EditsChanged runs while Modified is still true, so RefreshImage re-renders with the neutral
    // values. Only afterwards is the record marked unmodified, so later Snapshots skip applying
    // edits.
    EditsChanged();
    e->Modified = false;
}

void TThumbData::SetImage(std::unique_ptr<TImage> image)
{
    std::unique_ptr<TImage> old;
    {
        std::lock_guard lock(m_imageGuard);
        // The new image is in place before the lock drops, and the previous one is destroyed when
        // old goes out of scope.
        old = std::exchange(Image, std::move(image));
    }
    // The old picture goes outside the guard: freeing 100 MB takes a while.
}

void TThumbData::SetReady(bool ready)
{
    std::lock_guard lock(m_imageGuard);
    Ready = ready;
}

bool TThumbData::LoadImage(bool autoRotate)
{
    {
        std::lock_guard lock(m_imageGuard);
        // An existing image means the item is already loaded or installed, so the file is not
        // decoded a second time.
        if (Image)
            return false;
        Ready = false;
    }
    std::unique_ptr<TImage> image = TImage::FromFile(WorkPath);
    // An undecodable file gives 0 x 0 yet still ends Loaded and Ready, so it is not tried again.
    Width = image ? image->Width() : 0;
    Height = image ? image->Height() : 0;
    // The turn count is read before SetImage takes the image. The turn itself runs after Ready is
    // set, through RotateImage, which records it in Rotation.
    const int steps = autoRotate && image ? image->UprightTurns() : 0;
    SetImage(std::move(image));
    Loaded = true;
    SetReady(true);
    if (steps)
        RotateImage(steps);
    return true;
}

void TThumbData::RotateImage(int step)
{
    // Only steps of 1 to 3 quarter turns are accepted. Rotation accumulates modulo 360: 270 plus
    // step 2 gives 450 % 360 = 90.
    if (step < 1 || step > 3)
        return;
    std::lock_guard lock(m_imageGuard);
    if (!Image)
        return;
    // Turned under the guard: it changes Image in place, and a display
    // image turns in a few milliseconds.
    const bool wasReady = Ready;
    Ready = false;
    Image->RotateFlip(step);
    Rotation = (Rotation + 90 * step) % 360;
    // Ready goes back to its earlier value, so turning an item that is not ready yet does not make
    // it drawable.
    Ready = wasReady;
}

void TThumbData::FitImage(int width, int height)
{
    std::unique_ptr<TImage> current;
    {
        std::lock_guard lock(m_imageGuard);
        if (!Image)
            return;
        Ready = false;
        // Image is moved out while Ready is false, so a draw in between finds no image rather than
        // a half-fitted one.
        current = std::move(Image);
    }
    SetImage(zv::FitImage(std::move(current), width, height, FastThumbnail, InterpolationMode));
    // The pixels did not decode: the file's claimed size must not size any
    // later canvas (an edit, a print), nor count as print quality.
    if (ImageSize().isEmpty())
        Width = Height = 0;
    SetReady(true);
}

bool TThumbData::DrawImage(QPainter &painter, int x, int y, int width, int height, TRect *drawn)
{
    std::lock_guard lock(m_imageGuard);
    if (!Ready || !Loaded || !Image)
        return false;
    int fw = 0, fh = 0;
    FitSize(Image->Width(), Image->Height(), width, height, &fw, &fh);
    // Centring uses integer halves: a 150 x 100 fit in a 200 x 100 box starts 25 pixels right of
    // x.
    const int left = x + (width - fw) / 2;
    const int top = y + (height - fh) / 2;
    // A picture whose pixels did not decode draws nothing: say so, so
    // that the cell shows the mark of a file that cannot be shown.
    if (fw <= 0 || fh <= 0 || !Image->Draw(painter, QRect(left, top, fw, fh), InterpolationMode))
        return false;
    if (drawn)
        *drawn = TRect{left, top, left + fw, top + fh};
    return true;
}

QSize TThumbData::ImageSize() const
{
    std::lock_guard lock(m_imageGuard);
    return Image ? QSize(Image->Width(), Image->Height()) : QSize(0, 0);
}

QImage TThumbData::DisplayImage() const
{
    std::lock_guard lock(m_imageGuard);
    if (!Ready || !Loaded || !Image)
        return QImage();
    // The image is drawn into a separate RGB32 canvas at full size; failed allocation and failed
    // drawing both give a null image.
    QImage picture(Image->Width(), Image->Height(), QImage::Format_RGB32);
    if (picture.isNull())
        return picture;
    QPainter painter(&picture);
    if (!Image->Draw(painter, picture.rect(), ZV_INTERPOLATION_LOW_QUALITY))
        return QImage();
    return picture;
}

std::shared_ptr<const TImage> TThumbData::GetSourceImage()
{
    // Edits never reset this cache, because edits are rendered from it, not into it.
    if (SourceImage)
        return SourceImage;
    QSize size = ImageSize();
    if (size.isEmpty())
        return nullptr;
    // The display image may be turned; the source stays unturned.
    if (Rotation == 90 || Rotation == 270)
        size.transpose();
    std::unique_ptr<TImage> fresh = TImage::FromFile(WorkPath);
    if (!fresh)
        return nullptr;
    SourceImage = zv::FitImage(std::move(fresh), size.width(), size.height(), FastThumbnail, InterpolationMode);
    return SourceImage;
}

void TThumbData::RefreshImage()
{
    if (!Edits || !Edits->Modified || ImageSize().isEmpty())
        return;
    const std::shared_ptr<const TImage> source = GetSourceImage();
    if (!source)
        return;
    SetReady(false);
    // Edits are rendered onto the unturned source and the current turn is applied afterwards, to
    // match the display image. When rendering fails, the old image stays.
    std::unique_ptr<TImage> rendered = RenderEdits(*source, source->Width(), source->Height());
    if (rendered) {
        if (Rotation != 0)
            rendered->RotateFlip(Rotation / 90);
        SetImage(std::move(rendered));
    }
    SetReady(true);
}

TThumbSnapshot TThumbData::Snapshot() const
{
    TThumbSnapshot s;
    s.Serial = m_serial;
    s.EditGeneration = Edits ? Edits->Generation : 0;
    s.WorkPath = WorkPath;
    s.Rotation = Rotation;
    s.FastThumbnail = FastThumbnail;
    s.InterpolationMode = InterpolationMode;
    s.ApplyEdits = Edits && Edits->Modified;
    s.Edits = RenderParams();
    return s;
}

bool TThumbData::InstallPicture(const TThumbSnapshot &snapshot, TThumbPicture picture)
{
    const uint64_t generation = Edits ? Edits->Generation : 0;
    // Any difference means the picture was rendered for a state the item no longer has; the loader
    // then queues a fresh Snapshot.
    if (Loaded || snapshot.Serial != m_serial || snapshot.WorkPath != WorkPath || snapshot.Rotation != Rotation ||
        snapshot.EditGeneration != generation)
        return false;
    {
        std::lock_guard lock(m_imageGuard);
        if (Image)
            return false;
        Ready = false;
    }
    // A file whose pixels did not decode keeps no size (see FitImage).
    const bool decoded = picture.Image && picture.Image->Width() > 0 && picture.Image->Height() > 0;
    Width = decoded ? picture.Width : 0;
    Height = decoded ? picture.Height : 0;
    SourceImage = std::move(picture.Source);
    SetImage(std::move(picture.Image));
    Loaded = true;
    SetReady(true);
    return true;
}

int TThumbData::GetPrintQuality(int formatWidth, int formatHeight) const
{
    if (!Loaded)
        return kQualityUndetermined;
    const int formatSide = std::max(formatWidth, formatHeight);
    // A format without a size says nothing about quality.
    if (formatSide <= 0)
        return kQualityUndetermined;
    // The longest picture side is compared with the longest format side: a 4000-pixel side on a
    // 150 mm format scores 25 * 4000 / 150 ≈ 667, which is good. A loaded but undecoded file has
    // Width 0 and scores poor.
    const double score = 25.0 * std::max(Width.load(), Height.load()) / formatSide;
    if (score > 250)
        return kQualityGood;
    if (score > 150)
        return kQualityMedium;
    return kQualityPoor;
}

TRenderParams TThumbData::RenderParams() const
{
    TRenderParams p;
    p.Width = Width;
    p.Height = Height;
    p.InterpolationMode = InterpolationMode;
    p.FastThumbnail = FastThumbnail;
    p.JpegQuality = JpegQuality;
    if (Edits) {
        for (const TRect &r : Edits->RedEyeRects)
            p.RedEyeRects.append(ZvRect{r.left, r.top, r.right, r.bottom});
        p.CyanRed = Edits->CyanRed;
        p.MagentaGreen = Edits->MagentaGreen;
        p.YellowBlue = Edits->YellowBlue;
        p.Brightness = Edits->Brightness;
        p.Contrast = Edits->Contrast;
    }
    return p;
}

std::unique_ptr<TImage> TThumbData::RenderEdits(const TImage &source, int width, int height)
{
    return zv::RenderEdits(source, width, height, RenderParams());
}

bool TThumbData::WritePrintFile(const QString &source, const QString &target, bool copyAsIs, double scale)
{
    return zv::WritePrintFile(source, target, copyAsIs, scale, RenderParams());
}

QString TThumbData::PrintFileTarget(const QString &folder, const QString &name) const
{
    QString dir = folder;
    if (!dir.endsWith(QLatin1Char('/')))
        dir += QLatin1Char('/');
    // Folder "out" with no name gives "out/" plus WorkPath's file name, so after an earlier
    // preparation the print file's own name is reused.
    return dir + (name.isEmpty() ? QFileInfo(WorkPath).fileName() : name);
}

bool TThumbData::PrepareFile(const QString &folder, bool copyAsIs, double scale, const QString &name)
{
    const QString target = PrintFileTarget(folder, name);
    // Always rendered from the user's file at Path, never from an earlier print file, so repeated
    // preparation does not stack edits.
    if (!WritePrintFile(Path, target, copyAsIs, scale))
        return false;
    MakeOwnWorkingCopy(target);
    WorkPath = target;
    return true;
}

TPrintFileJob TThumbData::PrintFileJob(const QString &folder, double scale, const QString &name) const
{
    // Every field is copied by value, so WritePrintFileJob can run on another thread while the
    // item keeps changing.
    return TPrintFileJob{Path, PrintFileTarget(folder, name), scale, RenderParams()};
}

bool TThumbData::PreparePrintFile(const QString &folder, double scale, const QString &name)
{
    const TPrintFileJob job = PrintFileJob(folder, scale, name);
    if (!WritePrintFileJob(job))
        return false;
    WorkPath = job.target;
    return true;
}

bool WritePrintFileJob(const TPrintFileJob &job)
{
    // A render counts only when the file is non-empty and opens for reading. Otherwise the reason
    // is logged and the original is copied as it is onto the same target.
    const bool rendered = zv::WritePrintFile(job.source, job.target, false, job.scale, job.params);
    if (rendered) {
        MakeOwnWorkingCopy(job.target);
        QFile probe(job.target);
        if (probe.size() > 0 && probe.open(QIODevice::ReadOnly))
            return true;
    }
    qWarning().noquote() << "print file" << job.target << "not rendered from" << job.source << "("
                         << (rendered ? QStringLiteral("it cannot be read back") : RenderFailure(job.source, job.target))
                         << "); the original goes instead";
    // False only when the copy fails too. On success the target holds an unedited copy that the
    // caller still adopts as WorkPath.
    if (!zv::WritePrintFile(job.source, job.target, true, job.scale, job.params))
        return false;
    MakeOwnWorkingCopy(job.target);
    return true;
}

void TThumbData::FitSize(int w, int h, int boxWidth, int boxHeight, int *fittedWidth, int *fittedHeight)
{
    zv::FitSize(w, h, boxWidth, boxHeight, fittedWidth, fittedHeight);
}

} // namespace zv
