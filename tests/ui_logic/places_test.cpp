// The places at the top of the folder tree and the folder the view opens with.

#include "ui_logic/places.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <string>

namespace zv {
namespace {

using Kind = TPlace::Kind;

// The expected list runs in order: pictures, home and desktop folders, then media sorted by label,
// then the file-system root.
struct PlacesCase {
    const char *name;
    TPlaceSources sources;
    QList<TPlace> expected;
};

class PlacesTable : public ::testing::TestWithParam<PlacesCase> {};

TEST_P(PlacesTable, TopOfTheTree)
{
    // Folders equal to home, even with a trailing slash, are not repeated, and an empty folder
    // path gives no place. Without a user name, only mounts under /mnt count: /media//DCIM is
    // skipped while /mnt/usb is kept.
    EXPECT_EQ(ListPlaces(GetParam().sources), GetParam().expected);
}

const TPlace kPictures{Kind::Pictures, QStringLiteral("Obrazy"), QStringLiteral("/home/ala/Obrazy")};
const TPlace kHome{Kind::Home, QStringLiteral("Katalog domowy"), QStringLiteral("/home/ala")};
const TPlace kDesktop{Kind::Desktop, QStringLiteral("Pulpit"), QStringLiteral("/home/ala/Pulpit")};
const TPlace kRoot{Kind::FileSystem, QStringLiteral("System plików"), QStringLiteral("/")};

// Keeps one account's folders and user name fixed so only the mount table varies; the fields run
// pictures, home, desktop, user name, volumes.
TPlaceSources Sources(QList<TMountedVolume> volumes)
{
    return {QStringLiteral("/home/ala/Obrazy"), QStringLiteral("/home/ala"), QStringLiteral("/home/ala/Pulpit"),
            QStringLiteral("ala"), std::move(volumes)};
}

// The label is the volume label or, without one, the mount path's last component, as /mnt/usb and
// the unlabelled /run/media card show.
TPlace Medium(const char *name, const char *path)
{
    return {Kind::Medium, QString::fromUtf8(name), QString::fromUtf8(path)};
}

// A mount table as a desktop has it: the system's own file systems beside
// the media the user plugged in (a card, a stick, a phone through MTP) and a
// memory disk, which is no medium.
const QList<TMountedVolume> kDesktopMounts{
    {QStringLiteral("/"), QStringLiteral("debian"), QStringLiteral("ext4")},
    {QStringLiteral("/boot/efi"), QString(), QStringLiteral("vfat")},
    {QStringLiteral("/home"), QString(), QStringLiteral("ext4")},
    {QStringLiteral("/run/user/1000"), QString(), QStringLiteral("tmpfs")},
    {QStringLiteral("/media/ala/NIKON D750"), QStringLiteral("NIKON D750"), QStringLiteral("exfat")},
    {QStringLiteral("/run/media/ala/3A1F-09BC"), QString(), QStringLiteral("vfat")},
    {QStringLiteral("/mnt/aparat"), QStringLiteral("Canon"), QStringLiteral("fuse.jmtpfs")},
    {QStringLiteral("/media/ola/PENDRIVE"), QStringLiteral("PENDRIVE"), QStringLiteral("vfat")},
    {QStringLiteral("/media/ala"), QString(), QStringLiteral("tmpfs")},
    {QStringLiteral("/mnt"), QString(), QStringLiteral("ext4")},
    {QStringLiteral("/mnt/ramdisk"), QString(), QStringLiteral("tmpfs")},
    {QStringLiteral("/media/ala/NIKON D750/"), QStringLiteral("NIKON D750"), QStringLiteral("exfat")},
};

// From the desktop table only three mounts become media. They are this user's unlabelled vfat
// under /run/media, the FUSE mount under /mnt, and this user's labelled exfat under /media, listed
// once although it appears twice, the second time with a trailing slash. System file systems,
// tmpfs mounts, /mnt itself and another user's /media folder give no place.
INSTANTIATE_TEST_SUITE_P(
    Cases, PlacesTable,
    ::testing::Values(
        PlacesCase{"NoMedia", Sources({{QStringLiteral("/"), {}, QStringLiteral("ext4")}}),
                   {kPictures, kHome, kDesktop, kRoot}},
        PlacesCase{"MediaOfThisUserByLabelSortedBeforeTheFileSystem",
                   Sources(kDesktopMounts),
                   {kPictures, kHome, kDesktop, Medium("3A1F-09BC", "/run/media/ala/3A1F-09BC"),
                    Medium("Canon", "/mnt/aparat"), Medium("NIKON D750", "/media/ala/NIKON D750"), kRoot}},
        PlacesCase{"AbsentFoldersGiveNoPlace",
                   {QString(), QStringLiteral("/home/ala"), QString(), QStringLiteral("ala"), {}},
                   {kHome, kRoot}},
        PlacesCase{"UnsetXdgFoldersPointingHomeAreNotRepeated",
                   {QStringLiteral("/home/ala/"), QStringLiteral("/home/ala"), QStringLiteral("/home/ala"),
                    QStringLiteral("ala"), {}},
                   {kHome, kRoot}},
        PlacesCase{"WithoutAUserNameOnlyMnt",
                   {QString(), QString(), QString(), QString(),
                    {{QStringLiteral("/media//DCIM"), QStringLiteral("X"), QStringLiteral("vfat")},
                     {QStringLiteral("/mnt/usb"), {}, QStringLiteral("exfat")}}},
                   {Medium("usb", "/mnt/usb"), kRoot}}),
    [](const ::testing::TestParamInfo<PlacesCase> &info) { return std::string(info.param.name); });

// The first folder: each candidate only when it is an existing folder.
struct FirstFolderCase {
    const char *name;
    // The lambda at turns each entry into a path inside the temporary folder, and a blank entry
    // into a null QString.
    const char *requested, *last, *pictures;
    const char *expected; // relative to the test's folder; "~" is home
};

class FirstFolderTable : public ::testing::TestWithParam<FirstFolderCase> {};

TEST_P(FirstFolderTable, Chosen)
{
    // Builds a home folder with its pictures folder, one other folder and a card folder holding
    // one empty photo file, so each candidate either exists or does not.
    QTemporaryDir dir;
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("home/Obrazy")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("lato 2024")));
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("karta/DCIM")));
    QFile photo(dir.filePath(QStringLiteral("karta/DCIM/IMG_0001.JPG")));
    ASSERT_TRUE(photo.open(QIODevice::WriteOnly));
    photo.close();
    const auto at = [&](const char *relative) {
        return *relative ? dir.filePath(QString::fromUtf8(relative)) : QString();
    };
    const FirstFolderCase &c = GetParam();
    // FirstFolder takes the first existing folder among the request, the last folder, pictures and
    // home. A file request stands for its containing folder, and a request that does not exist
    // falls through to the next candidate.
    EXPECT_EQ(FirstFolder(at(c.requested), at(c.last), at(c.pictures), dir.filePath(QStringLiteral("home"))),
              dir.filePath(QString::fromUtf8(c.expected)));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FirstFolderTable,
    ::testing::Values(FirstFolderCase{"FirstStartOpensPictures", "", "", "home/Obrazy", "home/Obrazy"},
                      FirstFolderCase{"FirstStartWithoutPicturesOpensHome", "", "", "home/brak", "home"},
                      FirstFolderCase{"LaterStartsOpenTheLastFolder", "", "lato 2024", "home/Obrazy", "lato 2024"},
                      FirstFolderCase{"ALastFolderGoneFallsBack", "", "usunięty", "home/Obrazy", "home/Obrazy"},
                      FirstFolderCase{"TheCommandLineWins", "karta/DCIM", "lato 2024", "home/Obrazy", "karta/DCIM"},
                      FirstFolderCase{"APhotoStandsForItsFolder", "karta/DCIM/IMG_0001.JPG", "lato 2024", "",
                                      "karta/DCIM"},
                      FirstFolderCase{"AMissingRequestIsIgnored", "nie ma", "lato 2024", "", "lato 2024"}),
    [](const ::testing::TestParamInfo<FirstFolderCase> &info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
