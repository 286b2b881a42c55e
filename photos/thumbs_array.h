#pragma once

#include "photos/thumb_data.h"
#include "records/order_info.h"

#include <QHash>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

namespace zv {

// An owning collection of photo items (a folder grid's or the order's),
// keyed by WorkPath, with per-format totals.
class TThumbsArray {
public:
    TThumbsArray() = default;
    TThumbsArray(const TThumbsArray &) = delete;
    TThumbsArray &operator=(const TThumbsArray &) = delete;

    int GetSize() const { return int(m_items.size()); }
    TThumbData *GetAt(int index) const;
    // First item whose WorkPath equals path exactly.
    TThumbData *Find(const QString &path) const;
    int IndexOf(const QString &path) const;

    // Takes the item and returns its index; -1 (the caller keeps the item)
    // when one with the same WorkPath is present. Numbers the item's
    // DisplayName when NextNumber is not -1.
    int Add(TThumbData *item);
    // Add without the look-up, for a caller that knows no item has this
    // WorkPath (a folder listing checked against a set of the present paths).
    int AddNew(std::unique_ptr<TThumbData> item);
    // A new item from an existing file; -1 for an empty path, a missing
    // file or a path already present.
    int AddFile(const QString &path);
    void RemoveAt(int index);
    void RemoveAll();

    // The order's lines, photo by photo and format by format, as the server
    // is told them when the order is opened.
    QList<TPrintLine> PrintLines() const;

    void CountFormat(int format);
    int GetFormatTotal(int format) const;

    int32_t NextNumber = -1;
    // Bytes of the items' files when added; 64 bits as orders pass 2 GB.
    qint64 TotalSize = 0;
    QHash<int32_t, int32_t> QuantityTotals;

private:
    std::vector<std::unique_ptr<TThumbData>> m_items;
};

// The extensions the folder view lists unless the settings say otherwise:
// jpg, jpeg, tiff, tif, bmp and those of today's phones and cameras that the
// imaging module decodes (png, webp, heic, heif, hif, avif, jxl).
QStringList DefaultPictureExtensions();
// The extensions to list for the settings' list (nothing: the defaults):
// the five of old always, then those the settings name.
QStringList PictureExtensionsFrom(const std::optional<QStringList> &configured);
// Where the links for names that are not UTF-8 go (the user's cache).
QString DefaultStandInFolder();

// Names of files and folders whose bytes are not UTF-8 (copied from an old
// Windows disc) cannot be kept by Qt, whose file functions decode names as
// UTF-8. Such an entry is reached through a stand-in: a link in standIns
// whose name reads the bytes as code page 1250, as those discs wrote Polish
// names. The path under which Qt reaches entry name (its bytes) of the folder
// folderBytes: the entry's own for a UTF-8 name, else its stand-in (empty
// when none can be made). The same entry always gets the same stand-in.
QString ReachablePath(const QByteArray &folderBytes, const QByteArray &name,
                      const QString &standIns = DefaultStandInFolder());
// The bytes of the path a stand-in (or a path inside one) stands for; any
// other path's own bytes.
QByteArray RealPathBytes(const QString &path, const QString &standIns = DefaultStandInFolder());

// The picture files of a folder that become photo items, in the order the
// file system lists them: files (no sub-folders) whose extension, in any
// case, is one of extensions. A file whose name is not UTF-8 is listed as
// its stand-in (see ReachablePath; left out when none can be made).
QStringList ListPictureFiles(const QString &folder, const QStringList &extensions = DefaultPictureExtensions(),
                             const QString &standIns = DefaultStandInFolder());

// Offers every picture file of the folder to the collection; returns how
// many were added. An empty or unreadable folder adds none.
int ScanFolder(TThumbsArray &items, const QString &folder,
               const QStringList &extensions = DefaultPictureExtensions());

} // namespace zv
