#include "photos/thumbs_array.h"

#include <QDirIterator>
#include <QDateTime>
#include <QFileInfo>
#include <QSet>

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

QList<_PrintLine> TThumbsArray::PrintLines() const
{
    QList<_PrintLine> lines;
    for (const auto &photo : m_items) {
        intptr_t position = photo->GetFirstFormatPosition();
        while (position) {
            _PrintLine line;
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

QStringList ListPictureFiles(const QString &folder)
{
    static const char *const kExtensions[] = {"jpg", "jpeg", "tiff", "tif", "bmp"};
    QStringList files;
    if (folder.isEmpty())
        return files;
    // Unsorted on purpose: the grid shows the files as the file system lists them.
    // Regular files and links to them only: opening a FIFO or a device blocks
    // or reads forever, and a dangling link is no picture.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info = it.fileInfo();
        if (!info.isFile())
            continue;
        const QString name = info.fileName();
        const int dot = name.lastIndexOf(QLatin1Char('.'));
        if (dot < 0)
            continue;
        const QString extension = name.mid(dot + 1);
        for (const char *known : kExtensions) {
            if (extension.compare(QLatin1String(known), Qt::CaseInsensitive) == 0) {
                files.append(path);
                break;
            }
        }
    }
    return files;
}

int ScanFolder(TThumbsArray &items, const QString &folder)
{
    // One set for the whole listing: checking each path against every item
    // made a folder of 10 000 files quadratic.
    QSet<QString> present;
    for (int i = 0; i < items.GetSize(); ++i)
        present.insert(items.GetAt(i)->WorkPath);
    int added = 0;
    for (const QString &path : ListPictureFiles(folder)) {
        if (present.contains(path))
            continue;
        present.insert(path);
        items.AddNew(std::make_unique<TThumbData>(path));
        ++added;
    }
    return added;
}

} // namespace zv
