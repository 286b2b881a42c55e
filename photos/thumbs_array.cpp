#include "photos/thumbs_array.h"

#include "base/cp1250.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <QStringDecoder>

#include <dirent.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace zv {

namespace {

qint64 FileSize(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

} // namespace

TThumbData *TThumbsArray::GetAt(int index) const
{
    return index >= 0 && index < GetSize() ? m_items[size_t(index)].get() : nullptr;
}

TThumbData *TThumbsArray::Find(const QString &path) const
{
    return GetAt(IndexOf(path));
}

int TThumbsArray::IndexOf(const QString &path) const
{
    for (int i = 0; i < GetSize(); ++i)
        if (m_items[size_t(i)]->WorkPath == path)
            return i;
    return -1;
}

int TThumbsArray::Add(TThumbData *item)
{
    if (!item || IndexOf(item->WorkPath) >= 0)
        return -1;
    return AddNew(std::unique_ptr<TThumbData>(item));
}

int TThumbsArray::AddNew(std::unique_ptr<TThumbData> item)
{
    if (NextNumber != -1) {
        const QString extension = item->Extension.isEmpty() ? QString() : QLatin1Char('.') + item->Extension;
        item->DisplayName = QString::number(NextNumber) + extension;
        ++NextNumber;
    }
    const QFileInfo file(item->WorkPath);
    item->AddedSize = file.exists() ? file.size() : -1;
    item->AddedModifiedMs = file.exists() ? file.lastModified().toMSecsSinceEpoch() : 0;
    TotalSize += file.exists() ? file.size() : 0;
    m_items.push_back(std::move(item));
    return GetSize() - 1;
}

int TThumbsArray::AddFile(const QString &path)
{
    if (path.isEmpty() || !QFileInfo(path).isFile())
        return -1;
    auto item = std::make_unique<TThumbData>(path);
    const int index = Add(item.get());
    if (index >= 0)
        item.release();
    return index;
}

void TThumbsArray::RemoveAt(int index)
{
    if (index < 0 || index >= GetSize())
        return;
    TotalSize -= FileSize(m_items[size_t(index)]->WorkPath);
    m_items.erase(m_items.begin() + index);
    if (m_items.empty())
        TotalSize = 0;
}

void TThumbsArray::RemoveAll()
{
    m_items.clear();
    TotalSize = 0;
}

QList<TPrintLine> TThumbsArray::PrintLines() const
{
    QList<TPrintLine> lines;
    for (const auto &photo : m_items) {
        intptr_t position = photo->GetFirstFormatPosition();
        while (position) {
            TPrintLine line;
            line.name = photo->DisplayName;
            photo->GetNextFormat(position, line.format, line.quantity);
            if (const _FormatInfo *info = photo->GetFormatInfo(line.format))
                line.info = *info;
            lines.append(std::move(line));
        }
    }
    return lines;
}

void TThumbsArray::CountFormat(int format)
{
    int total = 0;
    for (const auto &item : m_items)
        total += item->GetQuantity(format);
    QuantityTotals.insert(format, total);
}

int TThumbsArray::GetFormatTotal(int format) const
{
    return QuantityTotals.value(format, 0);
}

QStringList DefaultPictureExtensions()
{
    return {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("tiff"), QStringLiteral("tif"),
            QStringLiteral("bmp"), QStringLiteral("png"),  QStringLiteral("webp"), QStringLiteral("heic"),
            QStringLiteral("heif"), QStringLiteral("hif"),  QStringLiteral("avif"), QStringLiteral("jxl")};
}

QStringList PictureExtensionsFrom(const std::optional<QStringList> &configured)
{
    if (!configured)
        return DefaultPictureExtensions();
    QStringList extensions = DefaultPictureExtensions().mid(0, 5);
    for (const QString &extension : *configured)
        if (!extensions.contains(extension, Qt::CaseInsensitive))
            extensions << extension;
    return extensions;
}

QString DefaultStandInFolder()
{
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/names");
}

namespace {

bool IsUtf8(const QByteArray &bytes)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(bytes);
    return !decoder.hasError();
}

} // namespace

// The link's folder is named after the folder's bytes, so the same entry
// keeps the same stand-in across runs (an order saved with it opens again).
QString ReachablePath(const QByteArray &folderBytes, const QByteArray &name, const QString &standIns)
{
    const QByteArray parent = folderBytes == "/" ? QByteArray() : folderBytes;
    if (IsUtf8(name))
        return QFile::decodeName(parent + '/' + name);
    if (standIns.isEmpty())
        return {};
    const QByteArray key = QCryptographicHash::hash(folderBytes, QCryptographicHash::Sha1).toHex().left(16);
    const QString dir = standIns + QLatin1Char('/') + QString::fromLatin1(key);
    if (!QDir().mkpath(dir))
        return {};
    const QString link = dir + QLatin1Char('/') + cp1250::decode(name);
    const QByteArray linkBytes = QFile::encodeName(link);
    const QByteArray target = parent + '/' + name;
    char current[4096];
    const ssize_t length = ::readlink(linkBytes.constData(), current, sizeof current);
    if (length >= 0 && QByteArray(current, length) == target)
        return link;
    ::unlink(linkBytes.constData());
    const auto madeByAnother = [&] {
        // The tree's background listing and the folder view may make the
        // same link at once.
        if (errno != EEXIST)
            return false;
        const ssize_t n = ::readlink(linkBytes.constData(), current, sizeof current);
        return n >= 0 && QByteArray(current, n) == target;
    };
    if (::symlink(target.constData(), linkBytes.constData()) != 0 && !madeByAnother()) {
        qWarning().noquote() << "folder scan: no stand-in for" << cp1250::decode(target) << "-" << strerror(errno);
        return {};
    }
    return link;
}

QByteArray RealPathBytes(const QString &path, const QString &standIns)
{
    QByteArray bytes = QFile::encodeName(QDir::cleanPath(path));
    if (standIns.isEmpty())
        return bytes;
    const QByteArray root = QFile::encodeName(QDir::cleanPath(standIns)) + '/';
    // A stand-in's target may pass through the stand-in of its folder; a
    // bound stops a loop someone made by hand.
    for (int depth = 0; depth < 64 && bytes.startsWith(root); ++depth) {
        // <root><key>/<link>[/rest]
        const qsizetype keyEnd = bytes.indexOf('/', root.size());
        if (keyEnd < 0)
            break;
        const qsizetype linkEnd = bytes.indexOf('/', keyEnd + 1);
        const QByteArray link = bytes.left(linkEnd < 0 ? bytes.size() : linkEnd);
        char target[4096];
        const ssize_t length = ::readlink(link.constData(), target, sizeof target);
        if (length <= 0)
            break;
        bytes = QByteArray(target, length) + (linkEnd < 0 ? QByteArray() : bytes.mid(linkEnd));
    }
    return bytes;
}

QStringList ListPictureFiles(const QString &folder, const QStringList &extensions, const QString &standIns)
{
    QStringList files;
    if (folder.isEmpty())
        return files;
    const QByteArray folderBytes = QFile::encodeName(QDir::cleanPath(folder));
    // Read with the system's own listing: names that are not UTF-8 must
    // come through as their bytes.
    DIR *dir = ::opendir(folderBytes.constData());
    if (!dir)
        return files;
    // Unsorted on purpose: the grid shows the files as the file system lists them.
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..")
            continue;
        const int dot = name.lastIndexOf('.');
        if (dot < 0)
            continue;
        const QString extension = QString::fromLatin1(name.mid(dot + 1));
        if (!extensions.contains(extension, Qt::CaseInsensitive))
            continue;
        const QString path = ReachablePath(folderBytes, name, standIns);
        // Regular files and links to them only: opening a FIFO or a device
        // blocks or reads forever, and a dangling link is no picture. The
        // listing's own type spares a look at each file (most of the time of
        // a big folder); only links and file systems that give no type are
        // looked at.
        const bool regular = entry->d_type == DT_REG ||
                             ((entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) && QFileInfo(path).isFile());
        if (!path.isEmpty() && regular)
            files.append(path);
    }
    ::closedir(dir);
    return files;
}

int ScanFolder(TThumbsArray &items, const QString &folder, const QStringList &extensions)
{
    // One set for the whole listing: checking each path against every item
    // made a folder of 10 000 files quadratic.
    QSet<QString> present;
    for (int i = 0; i < items.GetSize(); ++i)
        present.insert(items.GetAt(i)->WorkPath);
    int added = 0;
    for (const QString &path : ListPictureFiles(folder, extensions)) {
        if (present.contains(path))
            continue;
        present.insert(path);
        items.AddNew(std::make_unique<TThumbData>(path));
        ++added;
    }
    return added;
}

} // namespace zv
