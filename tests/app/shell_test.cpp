// The library's start-up and its first main window, in process, with the
// message boxes answered by the test.

#include "app/initialize_app.h"
#include "app/main_frame.h"
#include "base/build_info.h"
#include "base/message_box.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "grids/dir_thumbs_list_view.h"
#include "grids/dir_tree_bar.h"
#include "grids/thumbs_dir.h"
#include "photos/thumbs_array.h"
#include "tests/support/recording_message_box.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QMenuBar>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

namespace zv {
namespace {

// Stands in for the application host: it hands out the existing qApp and keeps each document
// template that InitializeApp registers, so a test can count them and open a document from the
// first one.
class FakeHost final : public CAppHost {
public:
    QApplication* Application() override { return qApp; }
    void AddDocTemplate(std::unique_ptr<CDocTemplate> docTemplate) override
    {
        templates.push_back(std::move(docTemplate));
    }
    // Holds the templates in the order they were added; it stays empty when start-up ends early,
    // as with the version switch.
    std::vector<std::unique_ptr<CDocTemplate>> templates;
};

class ShellTest : public ::testing::Test {
protected:
    // Runs once for the whole suite, so the scratch home and the environment below are shared by
    // every test in it.
    static void SetUpTestSuite()
    {
        // Settings and the working folder go to a scratch home; no server.
        static QTemporaryDir home;
        // The environment is changed before any settings are read, so QSettings and the remembered
        // last folder land inside the scratch home and not in the real one.
        qputenv("HOME", home.path().toUtf8());
        qputenv("XDG_CONFIG_HOME", (home.path() + QStringLiteral("/.config")).toUtf8());
        qunsetenv("ZELVIO_SERVER");
        // The banner's browser runs as root in the test machines.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
        // argc and argv are static because QApplication keeps referring to them for as long as it
        // lives.
        static int argc = 1;
        static char name[] = "Zelvio";
        static char* argv[] = {name, nullptr};
        // Only one QApplication may exist in a process; the check skips creating another if one is
        // already there.
        if (!qApp)
            new QApplication(argc, argv);
    }
    // Opens the document, closing each dialog of the start as it shows.
    static bool OpenClosingDialogs(CDocTemplate& docTemplate)
    {
        // The timer is a local: it fires only while OpenNewDocument runs the dialogs' event loops,
        // and it stops when this function returns and destroys it.
        QTimer closer;
        closer.setInterval(20);
        QObject::connect(&closer, &QTimer::timeout, [] {
            // Each 20 ms tick closes whatever modal window is active, so each start-up dialog is
            // dismissed in turn, however many there are.
            if (QWidget* modal = QApplication::activeModalWidget())
                modal->close();
        });
        closer.start();
        return docTemplate.OpenNewDocument();
    }

    // Records the text and icon of each message box shown during a test, read back through texts()
    // and icons().
    test::RecordingMessageBox m_messages;
    FakeHost m_host;
    // Receives InitializeApp's library out-value; the registration test expects it to stay empty.
    QString m_newLibrary;
};

// One row of the command-line table: the arguments after the program name, whether the version
// switch must be seen, and the expected folder, empty unless given.
struct CommandLineCase {
    const char* name;
    QStringList arguments;
    bool versionRequested;
    const char* folder = "";
};

class CommandLineTest : public ::testing::TestWithParam<CommandLineCase> {};

TEST_P(CommandLineTest, VersionSwitchAndFolder)
{
    // The program name comes first, as argv[0] would, so Parse sees a full command line.
    QStringList arguments{QStringLiteral("zelvio")};
    arguments += GetParam().arguments;
    const TCommandLineInfo info = TCommandLineInfo::Parse(arguments);
    EXPECT_EQ(info.versionRequested, GetParam().versionRequested);
    EXPECT_EQ(info.folder, QString::fromUtf8(GetParam().folder));
}

// The rows pin the rules: only a lowercase v after a single slash or dash counts as the version
// switch, wherever it stands; --folder takes the next argument even if it looks like a switch, or
// the text after "="; a bare --folder gives an empty folder.
INSTANTIATE_TEST_SUITE_P(
    Switches, CommandLineTest,
    ::testing::Values(CommandLineCase{"Slash", {"/v"}, true}, CommandLineCase{"Dash", {"-v"}, true},
                      CommandLineCase{"AmongOthers", {"photo.jpg", "-v"}, true},
                      CommandLineCase{"UpperCase", {"/V"}, false}, CommandLineCase{"DashUpper", {"-V"}, false},
                      CommandLineCase{"NoSwitchMark", {"v"}, false},
                      CommandLineCase{"LongerSwitch", {"-version"}, false},
                      CommandLineCase{"DoubleDash", {"--v"}, false},
                      CommandLineCase{"FileName", {"/home/jan/libqrb.so"}, false},
                      CommandLineCase{"Nothing", {}, false},
                      CommandLineCase{"Folder", {"--folder", "/home/jan/Obrazy/lato 2024"}, false,
                                      "/home/jan/Obrazy/lato 2024"},
                      CommandLineCase{"FolderWithEquals", {"--folder=/media/jan/CARD/DCIM"}, false,
                                      "/media/jan/CARD/DCIM"},
                      CommandLineCase{"FolderNamedLikeTheSwitchIsAFolder", {"--folder", "-v"}, false, "-v"},
                      CommandLineCase{"FolderWithoutValue", {"--folder"}, false, ""},
                      CommandLineCase{"FolderAndVersion", {"--folder", "/tmp", "-v"}, true, "/tmp"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ShellTest, VersionSwitchShowsTheVersionBoxAndEndsStartUp)
{
    // The version switch makes InitializeApp return 0 before registering any template, after
    // exactly one information box that contains the build id.
    EXPECT_EQ(InitializeApp(&m_host, &m_newLibrary, {QStringLiteral("zelvio"), QStringLiteral("-v")}), 0);
    EXPECT_TRUE(m_host.templates.empty());
    ASSERT_EQ(m_messages.texts().size(), 1);
    EXPECT_TRUE(m_messages.texts()[0].contains(QLatin1String(kBuildId)));
    EXPECT_TRUE(m_messages.texts()[0].contains(QLatin1String("47")));
    // The build id itself is held to 36 characters.
    EXPECT_EQ(QString::fromLatin1(kBuildId).size(), 36);
    EXPECT_EQ(m_messages.icons()[0], MsgIcon::Information);
}

TEST_F(ShellTest, WithoutApplicationObjectNothingStarts)
{
    // Without a host InitializeApp returns 0, the same value as the version switch.
    EXPECT_EQ(InitializeApp(nullptr, &m_newLibrary, {QStringLiteral("zelvio")}), 0);
}

TEST_F(ShellTest, RegistersTheDocumentWhoseWindowIsTheMainFrame)
{
    // "/V" is upper case and therefore not the version switch, so start-up goes on, registers one
    // template and returns 1.
    ASSERT_EQ(InitializeApp(&m_host, &m_newLibrary, {QStringLiteral("zelvio"), QStringLiteral("/V")}), 1);
    EXPECT_TRUE(m_messages.texts().isEmpty());
    EXPECT_TRUE(m_newLibrary.isEmpty());
    ASSERT_EQ(m_host.templates.size(), 1u);
    CDocTemplate& docTemplate = *m_host.templates.front();
    // The login dialog is the real one: closing it is working as a new user.
    ASSERT_TRUE(OpenClosingDialogs(docTemplate));
    // Without a server the start of work ends with no price list.
    EXPECT_EQ(m_messages.texts(), QStringList{LoadString(32796)});
    // The main window of the opened document must be a TMainFrame, or the rest of the test stops
    // here.
    auto* frame = qobject_cast<TMainFrame*>(docTemplate.MainWindow());
    ASSERT_NE(frame, nullptr);

    // Before anyone logs in the title names a new user; UpdateTitle switches it to the user-name
    // form.
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Zelvio [Nowy użytkownik]"));
    frame->UpdateTitle(QStringLiteral("jan"));
    EXPECT_EQ(frame->windowTitle(), QStringLiteral("Zelvio [Użytkownik: jan]"));
    EXPECT_EQ(frame->minimumSize(), QSize(800, 600));

    QStringList menus;
    for (QAction* menu : frame->menuBar()->actions())
        menus << menu->text();
    EXPECT_EQ(menus, (QStringList{"&Plik", "&Widok", "&Użytkownik", "&Pomoc"}));
    // Each of these command ids must have an action in the frame's menus.
    for (int id : {57665, 32869, 32868, 32790})
        EXPECT_NE(frame->CommandAction(id), nullptr) << id;
    EXPECT_EQ(frame->CommandAction(32869)->text(), QStringLiteral("Dane &klienta"));
    // The help page address is the base address with zvhelp.php appended.
    EXPECT_EQ(TMainFrame::HelpPageAddress(QStringLiteral("http://lab.example/")),
              QStringLiteral("http://lab.example/zvhelp.php"));
    EXPECT_EQ(frame->CommandAction(32868)->text(), QStringLiteral("Historia zleceń"));
}

TEST_F(ShellTest, TheFolderOnTheCommandLineOpensFirstAndIsRememberedForTheNextStart)
{
    const QString home = QString::fromUtf8(qgetenv("HOME"));
    // The folder name holds spaces and Polish letters, so the path must survive non-ASCII
    // characters from the command line through to the folder tree.
    const QString photos = home + QStringLiteral("/zdjęcia z wakacji");
    ASSERT_TRUE(QDir().mkpath(photos));
    QImage picture(64, 48, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/a.jpg")));
    ASSERT_TRUE(picture.save(photos + QStringLiteral("/b.jpg")));

    ASSERT_EQ(InitializeApp(&m_host, &m_newLibrary, {QStringLiteral("zelvio"), QStringLiteral("--folder"), photos}), 1);
    ASSERT_EQ(m_host.templates.size(), 1u);
    CDocTemplate& docTemplate = *m_host.templates.front();
    ASSERT_TRUE(OpenClosingDialogs(docTemplate));
    auto* frame = qobject_cast<TMainFrame*>(docTemplate.MainWindow());
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->FolderTree()->CurrentFolder(), photos);
    ASSERT_NE(frame->FolderView()->Grid()->Items(), nullptr);
    // The two saved JPEG files make the grid hold exactly two items.
    EXPECT_EQ(frame->FolderView()->Grid()->Items()->GetSize(), 2);

    // The next start without the option opens the folder shown last.
    TMainFrame again;
    // An empty argument means no folder was given, so the frame falls back to the last folder
    // stored by the previous start.
    again.OpenFirstFolder({});
    EXPECT_EQ(again.FolderTree()->CurrentFolder(), photos);

    // Gone by then: the pictures folder, which has no photos.
    const QString pictures = home + QStringLiteral("/Pictures");
    ASSERT_TRUE(QDir().mkpath(pictures));
    // The stored last folder now names a path that was never made, so the fallback lands on
    // Pictures under home, which holds no photos and shows the grid's empty text.
    Settings().SetLastFolder(home + QStringLiteral("/usunięty"));
    TMainFrame third;
    third.OpenFirstFolder({});
    EXPECT_EQ(third.FolderTree()->CurrentFolder(), pictures);
    EXPECT_EQ(third.FolderView()->Grid()->EmptyText(), QStringLiteral("W tym katalogu nie ma zdjęć"));
}

TEST_F(ShellTest, FirstRunOpensMaximisedAndTheStoredPlacementIsUsedNextTime)
{
    // The stored placement is removed first, so this test sees a first run even though earlier
    // tests share the same scratch home.
    QSettings(QStringLiteral("Tevaro"), QStringLiteral("Zelvio")).remove(QStringLiteral("WindowStates/MainFrame"));
    {
        TMainFrame frame;
        frame.show();
        EXPECT_TRUE(frame.windowState() & Qt::WindowMaximized);
        // The window is returned to normal before its geometry is set, so the placement stored on
        // close is the 100, 120, 900 x 700 rectangle and is not maximised.
        frame.showNormal();
        frame.setGeometry(100, 120, 900, 700);
        frame.close();
    }
    // The frame has been closed and destroyed by now, so its placement must already be in the
    // settings.
    const std::optional<WindowPlacement> stored = Settings().WindowState(PlacementName::MainFrame);
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->ToGeometry().normal, QRect(100, 120, 900, 700));
    EXPECT_FALSE(stored->ToGeometry().maximized);

    TMainFrame again;
    again.show();
    EXPECT_FALSE(again.windowState() & Qt::WindowMaximized);
    EXPECT_EQ(again.geometry(), QRect(100, 120, 900, 700));
}

} // namespace
} // namespace zv
