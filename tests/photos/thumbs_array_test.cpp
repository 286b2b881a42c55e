/*
 * Exercises TThumbsArray and the folder-listing helpers against files made in a temporary folder.
 * Adding refuses duplicates and bad paths, numbers display names and keeps TotalSize; removal and
 * per-format totals are checked next. Folder scans pick files by extension, the extension list is
 * built from settings around a fixed five, and names that are not UTF-8 are reached through a path
 * under a second folder.
 */
#include "photos/thumbs_array.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace zv {
namespace {

// Make opens with WriteOnly, which truncates, so calling it again on a name resets the file to the
// new size; QFile closes it on return.
class ThumbsArrayTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }
    QString Make(const QString &name, int bytes)
    {
        const QString path = m_dir.filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(bytes, 'x'));
        return path;
    }
    QTemporaryDir m_dir;
};

// With NextNumber set, each added item's DisplayName becomes that number plus the file's own
// extension, case kept, and NextNumber advances; TotalSize sums the file sizes, 100 + 50. Empty
// and missing paths are refused with -1.
TEST_F(ThumbsArrayTest, AddRefusesDuplicatesAndNumbersNames)
{
    TThumbsArray items;
    const QString a = Make("IMG_7.JPG", 100);
    const QString b = Make("IMG_8.jpeg", 50);
    items.NextNumber = 1;
    EXPECT_EQ(items.AddFile(a), 0);
    EXPECT_EQ(items.AddFile(a), -1);
    EXPECT_EQ(items.GetSize(), 1);
    EXPECT_EQ(items.GetAt(0)->DisplayName, "1.JPG");
    EXPECT_EQ(items.NextNumber, 2);
    EXPECT_EQ(items.AddFile(b), 1);
    EXPECT_EQ(items.GetAt(1)->DisplayName, "2.jpeg");
    EXPECT_EQ(items.TotalSize, 150);

    EXPECT_EQ(items.AddFile(QString()), -1);
    EXPECT_EQ(items.AddFile(m_dir.filePath("missing.jpg")), -1);
    EXPECT_EQ(items.IndexOf(b), 1);
    EXPECT_EQ(items.Find(a), items.GetAt(0));
    EXPECT_EQ(items.IndexOf(a.toLower()), -1) << "paths compare case-sensitively";
    EXPECT_EQ(items.GetAt(2), nullptr);
    EXPECT_EQ(items.GetAt(-1), nullptr);

    // A refused item stays the caller's.
    TThumbData duplicate(a);
    EXPECT_EQ(items.Add(&duplicate), -1);
}

// RemoveAt past the end changes nothing, and removing a.jpg takes its 100 bytes off TotalSize.
TEST_F(ThumbsArrayTest, RemovingKeepsTotalSizeHonest)
{
    TThumbsArray items;
    const QString a = Make("a.jpg", 100);
    const QString b = Make("b.jpg", 40);
    items.AddFile(a);
    items.AddFile(b);
    items.RemoveAt(5);
    EXPECT_EQ(items.GetSize(), 2);
    items.RemoveAt(0);
    EXPECT_EQ(items.TotalSize, 40);
    EXPECT_EQ(items.GetAt(0)->Path, b);
    // The file grew since it was added; the last removal still ends at 0.
    Make("b.jpg", 4000);
    items.RemoveAt(0);
    EXPECT_EQ(items.GetSize(), 0);
    EXPECT_EQ(items.TotalSize, 0);

    items.AddFile(a);
    items.RemoveAll();
    EXPECT_EQ(items.GetSize(), 0);
    EXPECT_EQ(items.TotalSize, 0);
}

// Totals come only from CountFormat: format 2 gives 3 + 4 = 7, while format 0 holds a quantity but
// was never counted and stays 0.
TEST_F(ThumbsArrayTest, FormatTotals)
{
    TThumbsArray items;
    items.AddFile(Make("a.jpg", 1));
    items.AddFile(Make("b.jpg", 1));
    items.GetAt(0)->SetQuantity(2, 3);
    items.GetAt(1)->SetQuantity(2, 4);
    items.GetAt(1)->SetQuantity(0, 1);
    EXPECT_EQ(items.GetFormatTotal(2), 0) << "nothing counted yet";
    items.CountFormat(2);
    items.CountFormat(7);
    EXPECT_EQ(items.GetFormatTotal(2), 7);
    EXPECT_EQ(items.GetFormatTotal(7), 0);
    EXPECT_EQ(items.GetFormatTotal(0), 0);
}

// Matching is on the last extension, case-insensitive: "jpg" with no dot and "h.jpg.txt" are
// skipped, and the folder "e.jpg" is neither listed nor searched. ScanFolder returns how many
// items it added.
TEST_F(ThumbsArrayTest, ScanFolderTakesPictureFilesOnly)
{
    for (const char *name : {"a.JPG", "b.tif", "c.png", "d.jpeg", "jpg", "f.Bmp", "g.TIFF", "h.jpg.txt", "i.WebP", "j.jxl"})
        Make(name, 10);
    ASSERT_TRUE(QDir(m_dir.path()).mkdir("e.jpg"));
    Make("e.jpg/inner.jpg", 10);

    const auto names = [&](const QStringList &extensions) {
        QStringList names;
        for (const QString &path : ListPictureFiles(m_dir.path(), extensions))
            names << QFileInfo(path).fileName();
        names.sort();
        return names;
    };
    EXPECT_EQ(names(DefaultPictureExtensions()),
              (QStringList{"a.JPG", "b.tif", "c.png", "d.jpeg", "f.Bmp", "g.TIFF", "i.WebP", "j.jxl"}));
    EXPECT_EQ(names({"jpg", "jpeg", "tiff", "tif", "bmp"}), (QStringList{"a.JPG", "b.tif", "d.jpeg", "f.Bmp", "g.TIFF"}))
        << "the five of old, when the settings name only them";

    TThumbsArray items;
    EXPECT_EQ(ScanFolder(items, m_dir.path()), 8);
    EXPECT_EQ(ScanFolder(items, m_dir.path()), 0) << "paths already present are refused";
    EXPECT_EQ(items.GetSize(), 8);
    EXPECT_EQ(ScanFolder(items, m_dir.filePath("missing")), 0);
}

// Configured extensions are appended after the five, a case-insensitive repeat such as "JPG" is
// dropped, and an empty list yields just the five.
TEST(PictureExtensions, TheFiveOfOldStayWhateverTheSettingsSay)
{
    const QStringList five{"jpg", "jpeg", "tiff", "tif", "bmp"};
    EXPECT_EQ(PictureExtensionsFrom(std::nullopt), DefaultPictureExtensions());
    EXPECT_EQ(DefaultPictureExtensions().mid(0, 5), five);
    EXPECT_EQ(PictureExtensionsFrom(QStringList{}), five);
    const QStringList configured{"heic", "JPG", "avif"};
    EXPECT_EQ(PictureExtensionsFrom(configured), (five + QStringList{"heic", "avif"}));
}

// Names copied from an old Windows disc: code page 1250 bytes, not UTF-8.
TEST_F(ThumbsArrayTest, NamesThatAreNotUtf8AreListedThroughAReadableStandIn)
{
    // The name is built from bytes that are not UTF-8, so the file is made with POSIX open and
    // write rather than through QFile.
    const QByteArray folder = QFile::encodeName(m_dir.path());
    const QByteArray raw = folder + "/zdj\xea" "cie \xb3\xb9" "ka.jpg";
    const QByteArray content("\xff\xd8\xff picture bytes");
    // Qt cannot name it to remove it with the folder.
    struct Remove {
        QByteArray path;
        // The destructor removes the file even when an ASSERT returns early.
        ~Remove() { ::unlink(path.constData()); }
    } remove{raw};
    {
        const int fd = ::open(raw.constData(), O_CREAT | O_WRONLY, 0644);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::write(fd, content.constData(), size_t(content.size())), content.size());
        ::close(fd);
    }
    Make("zwykłe.jpg", 10);
    QTemporaryDir standIns;
    QStringList files = ListPictureFiles(m_dir.path(), DefaultPictureExtensions(), standIns.path());
    ASSERT_EQ(files.size(), 2);
    // The listing order is not fixed, so the entry under standIns is moved to the front.
    if (!files[0].startsWith(standIns.path()))
        files.swapItemsAt(0, 1);
    // The entry under standIns carries the name spelled readably, while the ordinary file is
    // listed at its own path.
    EXPECT_EQ(QFileInfo(files[0]).fileName(), QStringLiteral("zdjęcie łąka.jpg"));
    EXPECT_TRUE(files[0].startsWith(standIns.path()));
    QFile standIn(files[0]);
    ASSERT_TRUE(standIn.open(QIODevice::ReadOnly)) << "the file is read through it";
    EXPECT_EQ(standIn.readAll(), content);
    EXPECT_EQ(files[1], m_dir.filePath("zwykłe.jpg"));

    EXPECT_EQ(ListPictureFiles(m_dir.path(), DefaultPictureExtensions(), standIns.path()).count(files[0]), 1)
        << "the same stand-in on the next scan";
    EXPECT_EQ(ListPictureFiles(m_dir.path(), DefaultPictureExtensions(), QString()).size(), 1)
        << "without a place for stand-ins the file cannot be reached";
}

} // namespace
} // namespace zv
