#include "photos/face_finder.h"
#include "photos/thumb_loader.h"
#include "photos/thumbs_array.h"
#include "tests/imaging/test_pictures.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPainter>
#include <QTimer>

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <thread>
#include <vector>

namespace zv {
namespace {

const QRgb kPlain = qRgb(200, 100, 50);
const QRgb kBrightened = qRgb(251, 151, 101); // kPlain with brightness 0.2

// Queued results need an event loop on this thread.
void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "zv_photos_tests";
    static char *argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

class ThumbLoaderTest : public test::ModuleTest {
protected:
    void SetUp() override
    {
        test::ModuleTest::SetUp();
        EnsureApplication();
    }

    // count pictures of w x h in kPlain, added to items.
    void Fill(TThumbsArray &items, int count, int w = 400, int h = 300, const QString &prefix = "p")
    {
        for (int i = 0; i < count; ++i) {
            const QString path = Path(QStringLiteral("%1%2.jpg").arg(prefix).arg(i));
            ASSERT_TRUE(test::WriteJpeg(path, test::Filled(w, h, QColor(kPlain))));
            ASSERT_GE(items.AddFile(path), 0);
        }
    }

    // Runs the window thread's events until the loader reports idle.
    static bool WaitForIdle(TThumbLoader &loader)
    {
        QEventLoop loop;
        bool idle = false;
        const auto connection = QObject::connect(&loader, &TThumbLoader::idle, &loop, [&] {
            idle = true;
            loop.quit();
        });
        QTimer::singleShot(60000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(connection);
        return idle;
    }

    // The colour at the centre of what the item draws into a 90 x 90 cell;
    // nothing when it draws nothing.
    static std::optional<QRgb> Drawn(TThumbData &item)
    {
        QImage canvas(90, 90, QImage::Format_RGB32);
        canvas.fill(Qt::black);
        QPainter painter(&canvas);
        TRect drawn;
        if (!item.DrawImage(painter, 0, 0, 90, 90, &drawn))
            return std::nullopt;
        painter.end();
        return canvas.pixel((drawn.left + drawn.right) / 2, (drawn.top + drawn.bottom) / 2);
    }
};

TEST_F(ThumbLoaderTest, LoadsOnlyTheCellsItIsGivenFittedToTheBox)
{
    // One worker keeps the order given; several finish in any order.
    for (const int workers : {1, 3}) {
        SCOPED_TRACE(workers);
        TThumbsArray items;
        Fill(items, 6, 400, 300, QStringLiteral("w%1_").arg(workers));
        TThumbLoader loader(nullptr, workers);
        EXPECT_EQ(loader.Workers(), workers);
        std::vector<int> loaded;
        QObject::connect(&loader, &TThumbLoader::itemLoaded, [&](int index) { loaded.push_back(index); });

        loader.Start(&items, {3, 1}, QSize(90, 90));
        ASSERT_TRUE(WaitForIdle(loader));
        if (workers > 1)
            std::sort(loaded.begin(), loaded.end(), std::greater<>());
        EXPECT_EQ(loaded, (std::vector<int>{3, 1})) << "in the order given";
        for (int i = 0; i < items.GetSize(); ++i) {
            TThumbData &item = *items.GetAt(i);
            const bool wanted = i == 1 || i == 3;
            EXPECT_EQ(item.Loaded.load(), wanted) << i;
            if (!wanted) {
                EXPECT_FALSE(Drawn(item)) << i;
                continue;
            }
            EXPECT_TRUE(item.Ready);
            EXPECT_EQ(item.Width, 400);
            EXPECT_EQ(item.Height, 300);
            EXPECT_EQ(item.ImageSize(), QSize(90, 67));
            const auto colour = Drawn(item);
            ASSERT_TRUE(colour) << i;
            EXPECT_TRUE(test::Near(*colour, kPlain, 6)) << std::hex << *colour;
        }

        // Loaded items are not decoded again.
        loaded.clear();
        loader.Start(&items, {1, 2}, QSize(90, 90));
        ASSERT_TRUE(WaitForIdle(loader));
        EXPECT_EQ(loaded, std::vector<int>{2});
    }
}

TEST(ThumbLoaderWorkers, OnePerCoreLeavingOneToTheWindowAboveTwo)
{
    const int cores = std::max(1, int(std::thread::hardware_concurrency()));
    EXPECT_EQ(TThumbLoader::DefaultWorkers(), cores > 2 ? cores - 1 : cores);
    EXPECT_EQ(TThumbLoader().Workers(), TThumbLoader::DefaultWorkers());
}

// The window thread keeps drawing every item while the loader decodes them:
// each draw shows either nothing or a whole picture with the item's own
// edits, and in the end every item is drawn.
TEST_F(ThumbLoaderTest, WindowDrawsWholePicturesWhileTheLoaderWorks)
{
    TThumbsArray items;
    Fill(items, 12, 1200, 900);
    for (int i = 1; i < items.GetSize(); i += 2)
        items.GetAt(i)->SetBrightness(0.2);
    TThumbLoader loader;
    QList<int> all;
    for (int i = 0; i < items.GetSize(); ++i)
        all << i;

    bool idle = false;
    QObject::connect(&loader, &TThumbLoader::idle, [&] { idle = true; });
    loader.Start(&items, all, QSize(90, 90));
    int drawnWhile = 0;
    while (!idle) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        for (int i = 0; i < items.GetSize(); ++i) {
            if (const auto colour = Drawn(*items.GetAt(i))) {
                EXPECT_TRUE(test::Near(*colour, i % 2 ? kBrightened : kPlain, 8)) << i << " " << std::hex << *colour;
                ++drawnWhile;
            }
        }
    }
    EXPECT_GT(drawnWhile, 0);
    for (int i = 0; i < items.GetSize(); ++i) {
        const auto colour = Drawn(*items.GetAt(i));
        ASSERT_TRUE(colour) << i;
        EXPECT_TRUE(test::Near(*colour, i % 2 ? kBrightened : kPlain, 8)) << i << " " << std::hex << *colour;
    }
}

// The grid hands over its visible cells on every scroll, also while the
// loader decodes: each item still arrives once, with the right picture.
TEST_F(ThumbLoaderTest, ScrollingWhileDecodingLoadsEachItemOnce)
{
    TThumbsArray items;
    Fill(items, 8, 800, 600);
    TThumbLoader loader(nullptr, 3); // more workers than the cores here
    std::vector<int> loaded;
    QObject::connect(&loader, &TThumbLoader::itemLoaded, [&](int index) { loaded.push_back(index); });
    // Several workers may finish the last list while the scrolling goes on:
    // its idle is awaited from the last Start on, not from after the loop.
    bool idle = false;
    QObject::connect(&loader, &TThumbLoader::idle, [&] { idle = true; });
    for (int first = 0; first < 6; ++first) {
        idle = false;
        loader.Start(&items, {first, first + 1, first + 2}, QSize(90, 90));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    QElapsedTimer waited;
    waited.start();
    while (!(idle && !loader.IsRunning()) && waited.elapsed() < 60000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_TRUE(idle && !loader.IsRunning());
    std::sort(loaded.begin(), loaded.end());
    EXPECT_TRUE(std::adjacent_find(loaded.begin(), loaded.end()) == loaded.end()) << "an item loaded twice";
    for (int visible : {5, 6, 7})
        EXPECT_TRUE(items.GetAt(visible)->Loaded) << visible << " was visible last";
    for (int index : loaded) {
        const auto colour = Drawn(*items.GetAt(index));
        ASSERT_TRUE(colour) << index;
        EXPECT_TRUE(test::Near(*colour, kPlain, 6)) << index;
    }
}

TEST_F(ThumbLoaderTest, AnEditMadeDuringTheDecodeIsRenderedIn)
{
    TThumbsArray items;
    Fill(items, 1);
    TThumbLoader loader;
    int loadedCount = 0;
    QObject::connect(&loader, &TThumbLoader::itemLoaded, [&] { ++loadedCount; });

    loader.Start(&items, {0}, QSize(90, 90));
    // The snapshot is taken; whatever the loader renders from it is stale now.
    items.GetAt(0)->SetBrightness(0.2);
    ASSERT_TRUE(WaitForIdle(loader));
    EXPECT_EQ(loadedCount, 1);
    const auto colour = Drawn(*items.GetAt(0));
    ASSERT_TRUE(colour);
    EXPECT_TRUE(test::Near(*colour, kBrightened, 8)) << std::hex << *colour;
}

TEST_F(ThumbLoaderTest, NothingOfAResetOrStoppedCollectionIsApplied)
{
    TThumbsArray old, fresh;
    Fill(old, 4, 2000, 1500, "old");
    Fill(fresh, 1, 400, 300, "new");
    TThumbLoader loader(nullptr, 3);
    std::vector<int> loaded;
    QObject::connect(&loader, &TThumbLoader::itemLoaded, [&](int index) { loaded.push_back(index); });

    loader.Start(&old, {0, 1, 2, 3}, QSize(90, 90));
    loader.Reset();
    EXPECT_FALSE(loader.IsRunning());
    loader.Start(&fresh, {0}, QSize(90, 90));
    ASSERT_TRUE(WaitForIdle(loader));
    EXPECT_EQ(loaded, std::vector<int>{0});
    EXPECT_TRUE(fresh.GetAt(0)->Loaded);
    for (int i = 0; i < old.GetSize(); ++i)
        EXPECT_FALSE(old.GetAt(i)->Loaded) << i;

    loaded.clear();
    loader.Start(&old, {0, 1, 2, 3}, QSize(90, 90));
    loader.Stop();
    EXPECT_FALSE(loader.IsRunning());
    QCoreApplication::processEvents();
    EXPECT_TRUE(loaded.empty());
    for (int i = 0; i < old.GetSize(); ++i)
        EXPECT_FALSE(old.GetAt(i)->Loaded) << i;
}

// A photo whose faces the finder waits for is decoded once: the loader
// hands its small decode over, made large enough to search where the
// eighth would not be, and the finder decodes the file itself only when
// no loader comes. A photo never asked for (a folder merely browsed) costs
// the finder nothing.
TEST_F(ThumbLoaderTest, HandsItsDecodeToTheFaceFinderOnlyForPhotosItWaitsFor)
{
    struct Case {
        const char *name;
        bool requested;
        QSize file;
        int ownDecodes;
    };
    const Case cases[] = {
        {"asked for, its eighth holds the search size", true, QSize(2400, 2400), 0},
        {"asked for, its eighth too small to search: a quarter decoded", true, QSize(1600, 1200), 0},
        {"never asked for", false, QSize(2400, 2400), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Path(QStringLiteral("%1.jpg").arg(c.file.width()));
        ASSERT_TRUE(test::WriteJpeg(path, test::Filled(c.file.width(), c.file.height(), QColor(kPlain))));
        TThumbsArray items;
        ASSERT_GE(items.AddFile(path), 0);
        TFaceFinder finder;
        if (c.requested)
            finder.Request(path);
        TThumbLoader loader;
        loader.SetFaceFinder(&finder);
        loader.Start(&items, {0}, QSize(90, 90));
        ASSERT_TRUE(WaitForIdle(loader));
        EXPECT_TRUE(items.GetAt(0)->Loaded) << "the thumbnail as ever";
        finder.WaitIdle();
        EXPECT_EQ(finder.OwnDecodes(), c.ownDecodes);
        EXPECT_EQ(finder.Cached(path).has_value(), c.requested);
        EXPECT_TRUE(finder.IsIdle());
    }
}

} // namespace
} // namespace zv
