/*
 * Tests the message box seam and the program folder helpers. With no seam installed, ShowMessage
 * returns a fixed answer for each button set without showing anything. An installed IMessageBox
 * receives every call, including the title, until SetMessageBoxSeam(nullptr) removes it. The
 * program folder tests compare GetProgramFolder with the running executable's own folder. They
 * then use SetProgramFolderForTesting and the XDG variables to check where the log and work
 * folders go when the program folder is, or is not, writable. Each test that installs a seam or a
 * test folder clears it again before it returns.
 */
#include "base/message_box.h"

#include "base/program_folder.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// One row per button set. name becomes the test-case suffix through the generator lambda, and
// answer is what the default box must return: for every set that has a Cancel or No button, that
// button rather than Ok or Yes.
struct SafeAnswer {
    const char* name;
    zv::MsgButtons buttons;
    zv::MsgResult answer;
};

class DefaultMessageBox : public ::testing::TestWithParam<SafeAnswer> {};

TEST_P(DefaultMessageBox, AnswersSafely)
{
    // Clears any seam an earlier test left installed, so the built-in default box is the one that
    // answers.
    zv::SetMessageBoxSeam(nullptr);
    EXPECT_EQ(zv::ShowMessage(QStringLiteral("text"), zv::MsgIcon::Question, GetParam().buttons),
              GetParam().answer);
}

INSTANTIATE_TEST_SUITE_P(Buttons, DefaultMessageBox,
                         ::testing::Values(SafeAnswer{"Ok", zv::MsgButtons::Ok, zv::MsgResult::Ok},
                                           SafeAnswer{"OkCancel", zv::MsgButtons::OkCancel,
                                                      zv::MsgResult::Cancel},
                                           SafeAnswer{"YesNo", zv::MsgButtons::YesNo, zv::MsgResult::No},
                                           SafeAnswer{"YesNoCancel", zv::MsgButtons::YesNoCancel,
                                                      zv::MsgResult::Cancel}),
                         [](const auto& info) { return std::string(info.param.name); });

// Keeps the title it was given and answers Yes to every call, so the test can see which title
// ShowMessage passed on.
class TitleRecorder final : public zv::IMessageBox {
public:
    zv::MsgResult Show(const QString&, const QString& t, zv::MsgIcon, zv::MsgButtons) override
    {
        title = t;
        return zv::MsgResult::Yes;
    }
    QString title;
};

TEST(MessageBoxSeam, InstalledSeamAnswersAndEmptyTitleIsProgramName)
{
    TitleRecorder box;
    zv::SetMessageBoxSeam(&box);
    EXPECT_EQ(zv::ShowMessage(QStringLiteral("?"), zv::MsgIcon::Question, zv::MsgButtons::YesNo),
              zv::MsgResult::Yes);
    // No title argument was given, so ShowMessage filled in the program name in place of the empty
    // title.
    EXPECT_EQ(box.title, QStringLiteral("Zelvio"));
    zv::ShowMessage(QStringLiteral("?"), zv::MsgIcon::Warning, zv::MsgButtons::Ok,
                    QStringLiteral("Warning"));
    EXPECT_EQ(box.title, QStringLiteral("Warning"));
    zv::SetMessageBoxSeam(nullptr);
    // After clearing, MessageBoxSeam hands back some other box, not the recorder that is about to
    // go out of scope.
    EXPECT_NE(&zv::MessageBoxSeam(), &box);
}

TEST(ProgramFolder, IsTheExecutablesFolderWithOrWithoutApplication)
{
    // Resolves the /proc/self/exe symlink to the running test binary and keeps its folder with a
    // trailing slash, the form GetProgramFolder returns.
    const QString exeFolder =
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget()).absolutePath() +
        QLatin1Char('/');
    EXPECT_EQ(zv::GetProgramFolder(), exeFolder);
    int argc = 1;
    char name[] = "zv_app_core_tests";
    char* argv[] = {name, nullptr};
    // Constructing a QCoreApplication must not change the answer: the folder is the same before
    // and after an application object exists.
    QCoreApplication app(argc, argv);
    EXPECT_EQ(zv::GetProgramFolder(), exeFolder);
}

// A package's program folder (read-only, or below /usr even for root)
// keeps nothing of the user's: the log goes to the XDG state folder, the
// temporary files and downloads to the XDG cache.
TEST(ProgramFolder, AReadOnlyInstallationWritesToTheUsersFolders)
{
    // Both XDG folders point into a temporary directory, so the expected log and cache paths are
    // known and lie below it.
    QTemporaryDir user;
    ASSERT_TRUE(user.isValid());
    qputenv("XDG_STATE_HOME", QFile::encodeName(user.filePath(QStringLiteral("state"))));
    qputenv("XDG_CACHE_HOME", QFile::encodeName(user.filePath(QStringLiteral("cache"))));

    // Folders under /usr count as not writable with or without a trailing slash, and so does a
    // folder that does not exist; the existing temporary folder is writable.
    EXPECT_FALSE(zv::IsProgramFolderWritable(QStringLiteral("/usr/lib/zelvio/")));
    EXPECT_FALSE(zv::IsProgramFolderWritable(QStringLiteral("/usr/local/lib/zelvio")));
    EXPECT_FALSE(zv::IsProgramFolderWritable(user.filePath(QStringLiteral("missing"))));
    EXPECT_TRUE(zv::IsProgramFolderWritable(user.path()));

    zv::SetProgramFolderForTesting(QStringLiteral("/usr/lib/zelvio"));
    EXPECT_FALSE(zv::ProgramFolderWritable());
    EXPECT_EQ(zv::GetProgramFolder(), QStringLiteral("/usr/lib/zelvio/"));
    EXPECT_EQ(zv::GetLogFolder(), user.filePath(QStringLiteral("state/zelvio/")));
    EXPECT_EQ(zv::GetWorkFolder(), user.filePath(QStringLiteral("cache/zelvio/")));
    // The cache folder did not exist before this call, so GetWorkFolder has to create it.
    EXPECT_TRUE(QFileInfo(zv::GetWorkFolder()).isDir()) << "made when missing";

    // With a writable program folder, the log and work folders are both the program folder itself
    // with a trailing slash added.
    zv::SetProgramFolderForTesting(user.path());
    EXPECT_EQ(zv::GetLogFolder(), user.path() + QLatin1Char('/'));
    EXPECT_EQ(zv::GetWorkFolder(), user.path() + QLatin1Char('/'));
    // An empty path ends the override, so later tests see the real program folder.
    zv::SetProgramFolderForTesting(QString());
}

} // namespace
