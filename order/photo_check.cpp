#include "order/photo_check.h"

#include "photos/thumbs_array.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>

namespace zv {

namespace {

// A JPEG ends with its end-of-image marker (FF D9); padding some writers
// add after it (zero bytes, line ends, blanks) is allowed.
bool JpegHasItsEnd(QFile& file)
{
    constexpr qint64 kTail = 4096;
    const qint64 size = file.size();
    if (size < 4 || !file.seek(std::max<qint64>(0, size - kTail)))
        return false;
    QByteArray tail = file.read(kTail);
    qsizetype end = tail.size();
    while (end > 0 && (tail[end - 1] == '\0' || tail[end - 1] == '\n' || tail[end - 1] == '\r' || tail[end - 1] == ' '))
        --end;
    return end >= 2 && uchar(tail[end - 2]) == 0xFF && uchar(tail[end - 1]) == 0xD9;
}

} // namespace

bool DecodesWhole(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() == 0)
        return false;
    QImageReader reader(&file);
    reader.setDecideFormatFromContent(true);
    const QByteArray format = reader.format().toLower();
    if (format.isEmpty())
        return false;
    if (format == "jpeg" || format == "jpg") {
        // The header names a picture and the data runs to its end marker:
        // a JPEG cut short lacks it (Qt would fill the rest with grey).
        if (!reader.size().isValid())
            return false;
        return JpegHasItsEnd(file);
    }
    if (format == "bmp") {
        // The header tells the file's length; Qt reads a cut one without a word.
        if (!file.seek(2))
            return false;
        const QByteArray length = file.read(4);
        const quint32 declared = length.size() == 4 ? quint32(uchar(length[0])) | quint32(uchar(length[1])) << 8 |
                                                          quint32(uchar(length[2])) << 16 | quint32(uchar(length[3])) << 24
                                                    : 0;
        if (declared != 0 && qint64(declared) > file.size())
            return false;
        file.seek(0);
    }
    QImage image;
    return reader.read(&image) && !image.isNull();
}

PhotoChange CheckPhotoFile(const QString& path, qint64 addedSize, qint64 addedModifiedMs)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return PhotoChange::Missing;
    if (addedSize >= 0 &&
        (info.size() != addedSize || info.lastModified().toMSecsSinceEpoch() != addedModifiedMs))
        return PhotoChange::Changed;
    return DecodesWhole(path) ? PhotoChange::None : PhotoChange::Undecodable;
}

QList<int> ChangedPhotos(const TThumbsArray& photos)
{
    QList<int> changed;
    for (int i = 0; i < photos.GetSize(); ++i) {
        const TThumbData* photo = photos.GetAt(i);
        if (CheckPhotoFile(photo->Path, photo->AddedSize, photo->AddedModifiedMs) != PhotoChange::None)
            changed << i;
    }
    return changed;
}

} // namespace zv
