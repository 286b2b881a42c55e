/*
 * Builds the top-level places of the folder tree from the standard folders, the login name and the
 * mount table, and picks the folder the view opens with. SystemPlaceSources gathers what this
 * machine has now, and ListPlaces turns any TPlaceSources into the ordered list, so the listing
 * rules also work on sources built by hand. Paths are compared only after QDir::cleanPath, so a
 * trailing slash or doubled separators do not make one folder look like two.
 */
#include "ui_logic/places.h"

#include "base/string_table.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace zv {

namespace {

constexpr int kPictures = 34001;
constexpr int kHome = 34002;
constexpr int kDesktop = 34003;
constexpr int kFileSystem = 34004;

QString Clean(const QString &path)
{
    // An empty path stays empty, so callers can keep testing isEmpty for "absent".
    return path.isEmpty() ? QString() : QDir::cleanPath(path);
}

bool IsFolder(const QString &path)
{
    return !path.isEmpty() && QFileInfo(path).isDir();
}

} // namespace

bool IsRemovableMount(const QString &rootPath, const QString &user)
{
    const QString root = Clean(rootPath);
    QStringList bases{QStringLiteral("/mnt")};
    // Without a login name, only mounts below /mnt count.
    if (!user.isEmpty())
        bases << QStringLiteral("/media/") + user << QStringLiteral("/run/media/") + user;
    // The slash and length tests accept only folders below a base: "/mnt" and "/mnt/" fail,
    // "/mnt/usb" passes, and "/mntx/a" does not match.
    for (const QString &base : bases)
        if (root.startsWith(base + QLatin1Char('/')) && root.size() > base.size() + 1)
            return true;
    return false;
}

QList<TPlace> ListPlaces(const TPlaceSources &sources)
{
    QList<TPlace> places;
    const QString home = Clean(sources.home);
    const auto add = [&](TPlace::Kind kind, int name, const QString &path) {
        const QString folder = Clean(path);
        // Home itself is kept whenever it is present; Pictures and Desktop are dropped when, after
        // cleaning, they equal it.
        if (folder.isEmpty() || (kind != TPlace::Kind::Home && folder == home))
            return;
        places.append({kind, LoadString(name), folder});
    };
    add(TPlace::Kind::Pictures, kPictures, sources.pictures);
    add(TPlace::Kind::Home, kHome, sources.home);
    add(TPlace::Kind::Desktop, kDesktop, sources.desktop);

    QList<TPlace> media;
    for (const TMountedVolume &volume : sources.volumes) {
        const QString root = Clean(volume.rootPath);
        static const QStringList kInMemory{QStringLiteral("tmpfs"), QStringLiteral("ramfs"),
                                           QStringLiteral("devtmpfs"), QStringLiteral("overlay"),
                                           QStringLiteral("proc"), QStringLiteral("sysfs")};
        // A mount must lie in a removable location, and a type held in memory is skipped even
        // there.
        if (!IsRemovableMount(root, sources.user) || kInMemory.contains(volume.type))
            continue;
        // A medium mounted twice (a bind mount) is one place.
        if (std::any_of(media.cbegin(), media.cend(), [&](const TPlace &p) { return p.path == root; }))
            continue;
        // Without a label, the mount folder's last component names the medium, e.g.
        // /run/media/user/CARD gives "CARD".
        const QString name = volume.label.isEmpty() ? QFileInfo(root).fileName() : volume.label;
        media.append({TPlace::Kind::Medium, name, root});
    }
    // The stable sort keeps mount-table order for media whose names compare equal in the current
    // locale.
    std::stable_sort(media.begin(), media.end(), [](const TPlace &a, const TPlace &b) {
        return QString::localeAwareCompare(a.name, b.name) < 0;
    });
    places += media;
    // The file system root always ends the list, whatever the sources hold.
    places.append({TPlace::Kind::FileSystem, LoadString(kFileSystem), QDir::rootPath()});
    return places;
}

QList<TMountedVolume> SystemVolumes()
{
    QList<TMountedVolume> volumes;
    // Invalid entries are dropped; the file system type bytes are read as Latin-1.
    for (const QStorageInfo &storage : QStorageInfo::mountedVolumes())
        if (storage.isValid())
            volumes.append({storage.rootPath(), storage.name(), QString::fromLatin1(storage.fileSystemType())});
    return volumes;
}

TPlaceSources SystemPlaceSources()
{
    // A standard location counts only when it exists as a folder; otherwise it is empty, and
    // ListPlaces then leaves it out.
    const auto existing = [](QStandardPaths::StandardLocation location) {
        const QString path = QStandardPaths::writableLocation(location);
        return IsFolder(path) ? path : QString();
    };
    TPlaceSources sources;
    sources.pictures = existing(QStandardPaths::PicturesLocation);
    sources.home = existing(QStandardPaths::HomeLocation);
    sources.desktop = existing(QStandardPaths::DesktopLocation);
    sources.user = qEnvironmentVariable("USER");
    // An unset or empty USER falls back to the home folder's last component.
    if (sources.user.isEmpty())
        sources.user = QFileInfo(QDir::homePath()).fileName();
    sources.volumes = SystemVolumes();
    return sources;
}

QString FirstFolder(const QString &requested, const QString &last, const QString &pictures, const QString &home)
{
    // A requested path that exists decides on its own: a folder is made absolute, and a file gives
    // its containing folder. A missing path falls through to the others.
    if (!requested.isEmpty()) {
        const QFileInfo info(requested);
        if (info.isDir())
            return Clean(info.absoluteFilePath());
        if (info.isFile())
            return Clean(info.absolutePath());
    }
    for (const QString &folder : {last, pictures, home})
        if (IsFolder(folder))
            return Clean(QFileInfo(folder).absoluteFilePath());
    // When no candidate exists, the home path is returned without any existence test.
    return QDir::homePath();
}

} // namespace zv
