#pragma once

#include <QList>
#include <QString>

#include <functional>

namespace zv {

// A file system mounted somewhere: its root folder, its label (empty when
// the medium has none) and its type ("vfat", "exfat", "tmpfs" ...).
struct TMountedVolume {
    QString rootPath;
    QString label;
    QString type;
};

// Where the folder tree's places come from: folders that exist (empty when
// absent), the user's login name and the mount table.
struct TPlaceSources {
    QString pictures;
    QString home;
    QString desktop;
    QString user;
    QList<TMountedVolume> volumes;
};

// One item at the top of the folder tree.
struct TPlace {
    enum class Kind { Pictures, Home, Desktop, Medium, FileSystem };
    Kind kind = Kind::FileSystem;
    QString name;
    QString path;
    friend bool operator==(const TPlace &, const TPlace &) = default;
};

// The places in the order the tree shows them: "Obrazy", "Katalog domowy",
// "Pulpit", the removable media (by name), "System plików". A folder that
// is absent, or that is the home folder again (an unset pictures or desktop
// folder), gives no place; nor does a file system held in memory (tmpfs and
// the like), which no card or phone is.
QList<TPlace> ListPlaces(const TPlaceSources &sources);

// A medium the user plugged in: a mount below /media/<user>,
// /run/media/<user> or /mnt (not the folders themselves).
bool IsRemovableMount(const QString &rootPath, const QString &user);

// The sources of this machine now: the XDG folders, the login name and the
// mounted volumes (QStorageInfo), folders checked for existence.
TPlaceSources SystemPlaceSources();
QList<TMountedVolume> SystemVolumes();

// The folder the folder view opens with: the requested one (a photo file
// stands for its folder), else the last one shown, else the pictures folder,
// else the home folder; each only when it is an existing folder.
QString FirstFolder(const QString &requested, const QString &last, const QString &pictures, const QString &home);

} // namespace zv
