/*
 * Tests TFileOperations with each message box replaced by a scripted fake installed through
 * SetMessageBoxSeam. Tree deletion is covered with read-only files answered Yes, No or Cancel, or
 * not asked about at all, and with a folder link that must be removed without being followed.
 * Moves and path classification are covered too, and failures must report the errno value together
 * with its system text. Each test builds its files in its own temporary folder, which is removed
 * with the fixture.
 */
#include "base/file_operations.h"

#include "base/message_box.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// One recorded call to the message box, kept so tests can check the exact wording, title, icon and
// buttons.
struct Question {
    QString text;
    QString title;
    zv::MsgIcon icon;
    zv::MsgButtons buttons;
};

// Answers from a script and records what was asked.
class FakeMessageBox final : public zv::IMessageBox {
public:
    // Records the question, then returns the next scripted answer; once the script runs out every
    // further question is answered with Cancel.
    zv::MsgResult Show(const QString& text, const QString& title, zv::MsgIcon icon,
                       zv::MsgButtons buttons) override
    {
        asked.push_back({text, title, icon, buttons});
        if (answers.empty())
            return zv::MsgResult::Cancel;
        const zv::MsgResult a = answers.front();
        answers.pop_front();
        return a;
    }

    std::deque<zv::MsgResult> answers;
    std::vector<Question> asked;
};

class FileOperationsTest : public ::testing::Test {
protected:
    // The seam is set for each test and cleared in TearDown, so nothing keeps pointing at m_box
    // after the fixture that owns it is destroyed.
    void SetUp() override { zv::SetMessageBoxSeam(&m_box); }
    void TearDown() override { zv::SetMessageBoxSeam(nullptr); }

    QString path(const QString& relative) const { return m_dir.filePath(relative); }

    void makeFile(const QString& relative, bool readOnly = false)
    {
        const QString p = path(relative);
        // Creates any missing parent folders first, so nested paths such as t/sub/c.jpg can be
        // written in one call.
        QDir().mkpath(QFileInfo(p).absolutePath());
        QFile f(p);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
        f.close();
        if (readOnly) {
            // Mode 0444 removes write permission for everyone, which is what makes DeleteTree
            // treat the file as read-only and ask about it.
            ASSERT_EQ(::chmod(QFile::encodeName(p).constData(), 0444), 0);
        }
    }
    bool exists(const QString& relative) const
    {
        struct stat st;
        // lstat and not stat, so a symbolic link counts as existing in its own right, whatever it
        // points to.
        return ::lstat(QFile::encodeName(path(relative)).constData(), &st) == 0;
    }

    // The tree that most cases delete: two files, a sub-folder with one file.
    void makeTree(bool readOnlyInSub = false)
    {
        makeFile(QStringLiteral("t/a.jpg"));
        makeFile(QStringLiteral("t/b.jpg"));
        // Only c.jpg can be made read-only, so any question is about a file one level down.
        makeFile(QStringLiteral("t/sub/c.jpg"), readOnlyInSub);
    }

    QTemporaryDir m_dir;
    FakeMessageBox m_box;
};

TEST_F(FileOperationsTest, StartsWithoutError)
{
    zv::TFileOperations ops;
    EXPECT_EQ(ops.errorText, QStringLiteral("No error"));
    EXPECT_EQ(ops.errorCode, 0u);
    EXPECT_FALSE(ops.skipped);
    EXPECT_TRUE(ops.askReadOnly);
}

TEST_F(FileOperationsTest, DeletesWholeTree)
{
    makeTree();
    zv::TFileOperations ops;
    EXPECT_TRUE(ops.DeleteTree(path(QStringLiteral("t"))));
    EXPECT_FALSE(exists(QStringLiteral("t")));
    EXPECT_FALSE(ops.skipped);
    EXPECT_TRUE(m_box.asked.empty());
}

TEST_F(FileOperationsTest, ReadOnlyAnsweredNoKeepsFileAndItsFolders)
{
    makeTree(true);
    m_box.answers = {zv::MsgResult::No};
    zv::TFileOperations ops;
    EXPECT_TRUE(ops.DeleteTree(path(QStringLiteral("t"))));
    // Answering No keeps c.jpg, so sub and t cannot be emptied and stay as well, yet DeleteTree
    // still returns true and only sets skipped.
    EXPECT_TRUE(ops.skipped);
    EXPECT_FALSE(exists(QStringLiteral("t/a.jpg")));
    EXPECT_FALSE(exists(QStringLiteral("t/b.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("t/sub/c.jpg")));
    ASSERT_EQ(m_box.asked.size(), 1u);
    EXPECT_EQ(m_box.asked[0].text, QStringLiteral("c.jpg is read only. Do you want delete it?"));
    EXPECT_EQ(m_box.asked[0].title, QStringLiteral("Warning"));
    EXPECT_EQ(m_box.asked[0].icon, zv::MsgIcon::Question);
    EXPECT_EQ(m_box.asked[0].buttons, zv::MsgButtons::YesNoCancel);
}

TEST_F(FileOperationsTest, ReadOnlyAnsweredYesIsDeleted)
{
    makeTree(true);
    m_box.answers = {zv::MsgResult::Yes};
    zv::TFileOperations ops;
    EXPECT_TRUE(ops.DeleteTree(path(QStringLiteral("t"))));
    EXPECT_FALSE(exists(QStringLiteral("t")));
    EXPECT_EQ(m_box.asked.size(), 1u);
}

TEST_F(FileOperationsTest, ReadOnlyWithoutAskingIsDeleted)
{
    makeTree(true);
    zv::TFileOperations ops;
    ops.askReadOnly = false;
    EXPECT_TRUE(ops.DeleteTree(path(QStringLiteral("t"))));
    EXPECT_FALSE(exists(QStringLiteral("t")));
    EXPECT_TRUE(m_box.asked.empty());
}

TEST_F(FileOperationsTest, CancelStopsAtOnceWithCodeZero)
{
    makeFile(QStringLiteral("t/one/a.jpg"), true);
    makeFile(QStringLiteral("t/two/b.jpg"), true);
    // The Yes answer is never used, because the first Cancel ends the whole deletion.
    m_box.answers = {zv::MsgResult::Cancel, zv::MsgResult::Yes};
    zv::TFileOperations ops;
    EXPECT_TRUE(ops.DeleteTree(path(QStringLiteral("t"))));
    EXPECT_EQ(ops.errorCode, 0u);
    // After a Cancel the error text is empty, unlike the "No error" text of a fresh object.
    EXPECT_EQ(ops.errorText, QString());
    EXPECT_TRUE(ops.skipped);
    EXPECT_EQ(m_box.asked.size(), 1u); // the second read-only file was never reached
    EXPECT_TRUE(exists(QStringLiteral("t/one/a.jpg")));
    EXPECT_TRUE(exists(QStringLiteral("t/two/b.jpg")));
}

TEST_F(FileOperationsTest, SingleFile)
{
    makeFile(QStringLiteral("f.tmp"));
    zv::TFileOperations ops;
    EXPECT_TRUE(ops.DeleteTree(path(QStringLiteral("f.tmp"))));
    EXPECT_FALSE(exists(QStringLiteral("f.tmp")));
}

TEST_F(FileOperationsTest, MissingPathFailsWithSystemError)
{
    zv::TFileOperations ops;
    EXPECT_FALSE(ops.DeleteTree(path(QStringLiteral("nothing"))));
    EXPECT_EQ(ops.errorCode, static_cast<std::uint32_t>(ENOENT));
    EXPECT_EQ(ops.errorText, QString::fromLocal8Bit(std::strerror(ENOENT)));
}

TEST_F(FileOperationsTest, LinkToFolderIsRemovedNotFollowed)
{
    makeFile(QStringLiteral("keep/precious.jpg"));
    makeFile(QStringLiteral("t/a.jpg"));
    // The link inside t points at keep, so following it would delete precious.jpg along with t.
    ASSERT_EQ(::symlink(QFile::encodeName(path(QStringLiteral("keep"))).constData(),
                        QFile::encodeName(path(QStringLiteral("t/link"))).constData()),
              0);
    zv::TFileOperations ops;
    EXPECT_TRUE(ops.DeleteTree(path(QStringLiteral("t"))));
    EXPECT_FALSE(exists(QStringLiteral("t")));
    EXPECT_TRUE(exists(QStringLiteral("keep/precious.jpg")));
}

TEST_F(FileOperationsTest, MoveRenamesFile)
{
    makeFile(QStringLiteral("parts/1"));
    zv::TFileOperations ops;
    EXPECT_TRUE(ops.MoveFile(path(QStringLiteral("parts/1")), path(QStringLiteral("parts/1.3"))));
    EXPECT_FALSE(exists(QStringLiteral("parts/1")));
    EXPECT_TRUE(exists(QStringLiteral("parts/1.3")));
}

TEST_F(FileOperationsTest, MoveOntoExistingNameFails)
{
    makeFile(QStringLiteral("a"));
    makeFile(QStringLiteral("b"));
    zv::TFileOperations ops;
    // An existing target is refused with EEXIST, and the source file is left where it was.
    EXPECT_FALSE(ops.MoveFile(path(QStringLiteral("a")), path(QStringLiteral("b"))));
    EXPECT_EQ(ops.errorCode, static_cast<std::uint32_t>(EEXIST));
    EXPECT_EQ(ops.errorText, QString::fromLocal8Bit(std::strerror(EEXIST)));
    EXPECT_TRUE(exists(QStringLiteral("a")));
}

TEST_F(FileOperationsTest, MoveOfMissingFileFails)
{
    zv::TFileOperations ops;
    EXPECT_FALSE(ops.MoveFile(path(QStringLiteral("none")), path(QStringLiteral("b"))));
    EXPECT_EQ(ops.errorCode, static_cast<std::uint32_t>(ENOENT));
}

// Expected types from the table: 0 for a missing path, 1 for a file, 2 for a folder.
struct PathTypeCase {
    const char* name;
    const char* relative;
    int type;
};

class FileOperationsPathType : public FileOperationsTest,
                               public ::testing::WithParamInterface<PathTypeCase> {};

TEST_P(FileOperationsPathType, Reports)
{
    makeFile(QStringLiteral("dir/file.jpg"));
    EXPECT_EQ(zv::TFileOperations::GetPathType(path(QLatin1String(GetParam().relative))),
              GetParam().type);
}

// A path that continues below a file is reported as missing (0), like a path into a folder that
// does not exist.
INSTANTIATE_TEST_SUITE_P(
    Paths, FileOperationsPathType,
    ::testing::Values(PathTypeCase{"File", "dir/file.jpg", 1},
                      PathTypeCase{"Folder", "dir", 2},
                      PathTypeCase{"MissingFileInExistingFolder", "dir/none.jpg", 0},
                      PathTypeCase{"FileInMissingFolder", "none/file.jpg", 0},
                      PathTypeCase{"BelowAFile", "dir/file.jpg/x", 0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
