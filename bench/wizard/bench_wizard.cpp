// Order wizard benchmark: an order of N photos (default 300) in two formats,
// made from camera-sized JPEGs, a server that answers from memory.
//   open      time from making the wizard to its first paint, and to the
//             previews of the lines on screen being loaded
//   quantity  median time of one quantity change, which recounts the
//             format and reprices every line and the totals
// "zv_bench_wizard show [summary|client] [photos]" shows the wizard on a
// display for a screenshot instead, and quits after 20 s.
#include "base/settings.h"
#include "dialogs/image_summary.h"
#include "dialogs/order_summary_page.h"
#include "dialogs/summary_sheet.h"
#include "imaging/imaging_library.h"
#include "photos/thumbs_array.h"
#include "records/client_info.h"
#include "records/order_info.h"
#include "records/price_list.h"
#include "tests/dialogs/fake_wizard_source.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace zv;

namespace {

// Draws a 2400 x 1600 picture with a background hue taken from the index and 400 ellipses, then
// saves it as JPEG quality 90. Index 11 gives hue 407 % 360 = 47.
QString MakePhoto(const QString& dir, int index)
{
    QImage image(2400, 1600, QImage::Format_RGB32);
    QPainter painter(&image);
    painter.fillRect(image.rect(), QColor::fromHsv(index * 37 % 360, 120, 200));
    for (int i = 0; i < 400; ++i) {
        painter.setBrush(QColor::fromHsv((index * 13 + i * 29) % 360, 150, 180));
        // Positions wrap with the modulo. For i = 30 the centre is (2910 % 2400, 1590 % 1600) =
        // (510, 1590).
        painter.drawEllipse(QPoint((i * 97) % 2400, (i * 53) % 1600), 40 + i % 60, 30 + i % 40);
    }
    painter.end();
    const QString path = QDir(dir).filePath(QStringLiteral("src_%1.jpg").arg(index));
    image.save(path, "JPEG", 90);
    return path;
}

// Every format gets the same three minPrices entries, so the two formats differ only in id, name
// and size.
_format Format(const char* id, const char* name, int w, int h)
{
    _format format;
    format.formatId = QLatin1String(id);
    format.name = QLatin1String(name);
    format.width = w;
    format.height = h;
    format.minPrices = {{1, 0, 0.69f}, {100, 0, 0.55f}, {300, 0, 0.45f}};
    return format;
}

// Lines that are not visible are skipped, so an empty or fully scrolled-away page counts as
// loaded.
bool AllVisiblePreviewsLoaded(const TOrderSummaryPage& page)
{
    for (TImageSummary* line : page.Lines())
        if (line->isVisible() && !line->PreviewLoaded())
            return false;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // "show" moves the photo count to argv[3]. The count defaults to 24 when showing and 300
    // otherwise, and it is at least 1, so a non-number through atoi gives 1.
    const bool show = argc > 1 && qstrcmp(argv[1], "show") == 0;
    const bool clientPage = show && argc > 2 && qstrcmp(argv[2], "client") == 0;
    const int countArg = show ? 3 : 1;
    const int count = argc > countArg ? std::max(1, atoi(argv[countArg])) : (show ? 24 : 300);

    // The imaging library is looked for beside the executable. If it is not loaded, the run goes
    // on with a warning.
    SetImagingLibraryFolder(QCoreApplication::applicationDirPath());
    uintptr_t token = 0;
    ImagingStartup(&token);
    if (!IsImagingLibraryLoaded())
        std::fprintf(stderr, "imaging module not loaded: previews stay empty\n");

    QTemporaryDir dir;
    std::vector<QString> sources;
    // Only 12 distinct JPEGs are drawn. The count photos are symbolic links that cycle through
    // them: photo_025.jpg links to src_1.jpg.
    for (int i = 0; i < 12; ++i)
        sources.push_back(MakePhoto(dir.path(), i));
    TPriceList prices;
    prices.id = QStringLiteral("bench");
    prices.Add(Format("F1015", "10x15", 102, 152));
    prices.Add(Format("F1318", "13x18", 127, 178));
    TThumbsArray photos;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(dir.path()).filePath(QStringLiteral("photo_%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        QFile::link(sources[size_t(i) % sources.size()], path);
        auto* photo = new TThumbData(path);
        photo->DisplayName = QFileInfo(path).fileName();
        // SetQuantity gets 1 for photos 0, 5, 10, … and 0 for the rest, which is 60 of 300.
        photo->SetQuantity(i % 5 == 0 ? 1 : 0, 1);
        photos.Add(photo);
    }
    // Both formats are counted only after every quantity has been set.
    photos.CountFormat(0);
    photos.CountFormat(1);

    _OrderInfo order;
    _ClientInfo client;
    test::FakeWizardSource source;
    source.crops = {{QStringLiteral("Przytnij"), QStringLiteral("crop")}, {QStringLiteral("Dopasuj"), QStringLiteral("fit")}};
    source.papers["F1015"] = QStringList{QStringLiteral("Błyszczący"), QStringLiteral("Matowy")};
    source.papers["F1318"] = QStringList{QStringLiteral("Błyszczący")};
    // Recomputed on each call from the photos' current quantities. Each format's unit price is
    // looked up by that format's total, so a quantity change also moves the price of the other
    // lines in that format.
    source.totals = [&] {
        _OrderTotals totals;
        for (int i = 0; i < photos.GetSize(); ++i)
            for (int f = 0; f < prices.GetSize(); ++f) {
                const int q = photos.GetAt(i)->GetQuantity(f);
                totals.prints += q;
                totals.price += float(q) * prices.GetAt(f).GetUnitPrice(photos.GetFormatTotal(f));
            }
        return totals;
    };

    source.labs = {{1, QStringLiteral("Foto Rynek"), QStringLiteral("Kraków"), QStringLiteral("Rynek Główny 12, pon.-pt. 9-19")},
                   {3, QStringLiteral("Centrum Foto"), QStringLiteral("Warszawa"), QStringLiteral("ul. Marszałkowska 104")}};
    source.payments = {{1, QStringLiteral("Gotówka przy odbiorze"), QString(), 0.0f, {1, 3}},
                       {6, QStringLiteral("Płatność kartą w punkcie"), QString(), 1.5f, {3}}};
    source.config["CORRECTION_ADD_PRICE"] = QStringLiteral("0.50");
    source.config["REGULAMIN_LINK"] = QStringLiteral("http://127.0.0.1/regulamin.html");
    Settings settings(QDir(dir.path()).filePath(QStringLiteral("settings.ini")));
    // Show mode: with "client" the sheet moves to its next page after 500 ms. The application
    // quits after 20 s, and its exit code is returned.
    if (show) {
        TSummarySheet sheet(photos, prices, order, client, source, &settings);
        sheet.show();
        if (clientPage)
            QTimer::singleShot(500, &sheet, [&] { sheet.next(); });
        QTimer::singleShot(20000, &app, &QApplication::quit);
        const int result = app.exec();
        ImagingShutdown(token);
        return result;
    }
    // The saved placement makes the timed sheet open at 1600 x 1000, so each run has the same
    // number of lines on screen.
    WindowGeometry place;
    place.normal = QRect(0, 0, 1600, 1000);
    settings.SetWindowState(PlacementName::SummaryDlg, WindowPlacement::FromGeometry(place));
    QElapsedTimer timer;
    timer.start();
    TSummarySheet sheet(photos, prices, order, client, source, &settings);
    const double made = double(timer.nsecsElapsed()) / 1e6;
    sheet.show();
    // One pass of the loop, so "shown" covers the first paint.
    QCoreApplication::processEvents();
    const double shown = double(timer.nsecsElapsed()) / 1e6;
    // Gives up after 30 s, so a missing imaging library shows up as about 30000 ms rather than a
    // hang.
    while (!AllVisiblePreviewsLoaded(*sheet.SummaryPage()) && timer.elapsed() < 30000)
        QCoreApplication::processEvents();
    const double previews = double(timer.nsecsElapsed()) / 1e6;
    int visible = 0;
    for (TImageSummary* line : sheet.SummaryPage()->Lines())
        visible += line->isVisible();
    std::printf("open %d lines: made %.1f ms, shown %.1f ms, %d visible previews loaded %.1f ms\n",
                int(sheet.SummaryPage()->Lines().size()), made, shown, visible, previews);

    auto* spin = sheet.SummaryPage()->Lines().front()->findChild<QSpinBox*>(QStringLiteral("quantity"));
    std::vector<double> times;
    // 41 samples put the median at times[20] once they are sorted.
    for (int i = 0; i < 41; ++i) {
        timer.restart();
        // The values cycle 1, 41, 81, 121, 161, 201, 241: i = 8 gives 1 + 1 * 40 = 41.
        spin->setValue(1 + i % 7 * 40); // crosses the tiers back and forth
        QCoreApplication::processEvents();
        times.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    // After sorting, times[size / 2] is the median and back() is the maximum.
    std::sort(times.begin(), times.end());
    std::printf("quantity change repricing %d lines: median %.2f ms, max %.2f ms\n",
                int(sheet.SummaryPage()->Lines().size()), times[times.size() / 2], times.back());
    sheet.hide();
    ImagingShutdown(token);
    return 0;
}
