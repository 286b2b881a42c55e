#pragma once

// Before an order is prepared, each photo's file is checked against what
// the customer added: a file deleted, replaced or cut since would otherwise
// go to the laboratory as it is now, and a picture that no longer decodes
// whole must never become a print file.

#include <QList>
#include <QString>

namespace zv {

class TThumbsArray;

enum class PhotoChange { None, Missing, Changed, Undecodable };

// What became of the photo's file since it joined the order: gone, another
// size or modification time than recorded then, or a picture that does not
// decode whole (a JPEG without its end marker, a picture Qt cannot read to
// its end).
PhotoChange CheckPhotoFile(const QString& path, qint64 addedSize, qint64 addedModifiedMs);

// True when the picture decodes to its end.
bool DecodesWhole(const QString& path);

// The indexes of the order's photos whose files changed, in order.
QList<int> ChangedPhotos(const TThumbsArray& photos);

} // namespace zv
