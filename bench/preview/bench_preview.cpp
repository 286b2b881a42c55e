// Preview benchmark and viewer. Modes:
//   bench [dir]               makes a 24 MP JPEG in dir (default: a temporary
//                             folder) and prints the median milliseconds of a
//                             crop-mode repaint at 1600 x 1000 (frame moved
//                             one pixel each time) and of one "after"
//                             re-render in the colour dialog, with the
//                             one-time costs of opening both
//   show <crop|redeye|zoom|color|plain> [photo]
//                             shows the preview at 1600 x 1000 in that mode
//                             for a screenshot; quits after 20 s
#include "imaging/imaging_library.h"
#include "preview/image_color_edit_dlg.h"
#include "preview/preview_commands.h"
#include "preview/thumb_preview.h"
#include "records/price_list.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImageReader>
#include <QImageWriter>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

using namespace zv;

// A camera-sized picture with detail everywhere, so the JPEG is realistic.
QString MakePhoto(const QString &dir, int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    QPainter p(&img);
    QLinearGradient sky(0, 0, w, h);
    sky.setColorAt(0, QColor(70, 120, 190));
    sky.setColorAt(1, QColor(230, 200, 150));
    p.fillRect(img.rect(), sky);
    // A fixed seed makes the picture, and therefore the JPEG, the same on every run.
    uint32_t seed = 12345;
    for (int i = 0; i < 4000; ++i) {
        seed = seed * 1664525u + 1013904223u;
        // x comes from the seed modulo w, and y from the seed shifted by 8 bits modulo h. The
        // radii range from 10 to 99 across and from 10 to 69 down.
        const int x = int(seed % uint32_t(w)), y = int((seed >> 8) % uint32_t(h));
        p.setBrush(QColor::fromHsv(int(seed % 360), 120, 200));
        p.setPen(Qt::NoPen);
        p.drawEllipse(QPoint(x, y), 10 + int(seed % 90), 10 + int((seed >> 4) % 60));
    }
    // Two red eyes in the middle.
    p.setBrush(QColor(220, 25, 30));
    // The eyes sit w/20 either side of the centre with radius w/120. For 6000 x 4000 that puts
    // them at x = 2700 and 3300, y = 2000, with a radius of 50.
    p.drawEllipse(QPoint(w / 2 - w / 20, h / 2), w / 120, w / 120);
    p.drawEllipse(QPoint(w / 2 + w / 20, h / 2), w / 120, w / 120);
    p.end();
    const QString path = QDir(dir).filePath(QStringLiteral("photo_%1x%2.jpg").arg(w).arg(h));
    QImageWriter writer(path, "jpeg");
    writer.setQuality(90);
    writer.write(img);
    return path;
}

// Takes a copy so the caller's order is kept. An empty vector gives 0. An even count takes the
// upper middle value, so 30 values give index 15.
double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

void Formats(TPriceList &list)
{
    list.Add(_format{1, QStringLiteral("f1"), QStringLiteral("10x15"), 100, 150});
    list.Add(_format{2, QStringLiteral("f2"), QStringLiteral("13x18"), 130, 180});
    list.Add(_format{3, QStringLiteral("f3"), QStringLiteral("20x30"), 200, 300});
}

int Bench(const QString &folder)
{
    // temp lives until Bench returns, and the generated photo with it, when no folder is given.
    QTemporaryDir temp;
    const QString dir = folder.isEmpty() ? temp.path() : folder;
    QDir().mkpath(dir);
    std::printf("making a 6000 x 4000 JPEG...\n");
    const QString path = MakePhoto(dir, 6000, 4000);
    TPriceList list;
    Formats(list);
    TThumbData item(path);
    item.SetQuantity(0, 1);
    item.SetQuantity(2, 1);

    QElapsedTimer timer;
    {
        // The reference: Qt's own reader decoding the same file at screen
        // size (DCT-scaled by its JPEG library), nothing else.
        std::vector<double> referenceMs, shownMs;
        QImage reference;
        // Five reads. 1600 x 1067 is 6000 x 4000 scaled to a width of 1600 (4000 * 1600 / 6000 =
        // 1066.7).
        for (int i = 0; i < 5; ++i) {
            timer.restart();
            QImageReader reader(path);
            reader.setScaledSize(QSize(1600, 1067));
            reference = reader.read();
            referenceMs.push_back(timer.nsecsElapsed() / 1e6);
        }

        // The main window's road: the decode on a worker. From the click to
        // the sharp picture painted, and the longest time the window thread
        // was busy meanwhile; five clicks, the median.
        TThumbPreview onWorker;
        onWorker.resize(1600, 1000);
        onWorker.SetPriceList(&list);
        onWorker.SetDecodeOnWorker(true);
        onWorker.show();
        QCoreApplication::processEvents();
        double longest = 0;
        // A 5 ms tick keeps the loop turning without spinning: a step longer
        // than the tick is the window thread's own work.
        QTimer tick;
        tick.start(5);
        // Pumps events until PictureShown is true, timing each step and keeping the longest in
        // longest. The final repaint is timed too.
        const auto waitShown = [&] {
            while (!onWorker.PictureShown()) {
                QElapsedTimer step;
                step.start();
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
                longest = std::max(longest, step.nsecsElapsed() / 1e6);
            }
            QElapsedTimer step;
            step.start();
            onWorker.repaint();
            longest = std::max(longest, step.nsecsElapsed() / 1e6);
        };
        for (int i = 0; i < 5; ++i) {
            // Clearing the photo and handling the resulting events makes each of the five clicks
            // start from an empty preview.
            onWorker.SetPhoto(nullptr, true);
            QCoreApplication::processEvents();
            timer.restart();
            // The elapsed time right after SetPhoto is how long that call held the window thread.
            // It is folded into longest without losing the earlier maximum.
            const double before = longest;
            onWorker.SetPhoto(&item, true);
            longest = std::max(before, timer.nsecsElapsed() / 1e6);
            waitShown();
            // Measured from the click to the repaint at the end of waitShown.
            shownMs.push_back(timer.nsecsElapsed() / 1e6);
        }
        std::printf("click to the sharp photo painted, decode on a worker: median %.1f ms of 5 "
                    "(Qt's reader alone at screen size: median %.1f ms, ratio %.2f; %dx%d); "
                    "window thread busy at most %.1f ms\n",
                    Median(shownMs), Median(referenceMs), Median(shownMs) / Median(referenceMs), reference.width(),
                    reference.height(), longest);
        // Reset so the zoom figure counts only the zoom's own window-thread work.
        longest = 0;
        timer.restart();
        onWorker.HandleCommand(kCmdActualSize);
        onWorker.repaint();
        // Taken after the first repaint, before waiting for the full picture.
        const double scaledMs = timer.nsecsElapsed() / 1e6;
        waitShown();
        std::printf("zoom to 1:1 on a worker: the scaled picture painted after %.1f ms, the full one after %.1f ms; "
                    "window thread busy at most %.1f ms\n",
                    scaledMs, timer.nsecsElapsed() / 1e6, longest);
    }

    // This preview is not switched to worker decoding, and the timings below are taken around each
    // call in turn.
    TThumbPreview preview;
    preview.resize(1600, 1000);
    preview.SetPriceList(&list);
    preview.show();
    timer.restart();
    preview.SetPhoto(&item, true);
    std::printf("open the photo in the preview (decode reduced, edits): %.1f ms\n", timer.nsecsElapsed() / 1e6);
    QImage zoomTarget(preview.size(), QImage::Format_RGB32);
    timer.restart();
    preview.HandleCommand(kCmdZoomIn);
    preview.render(&zoomTarget);
    std::printf("first zoom-in from fit (larger copy decoded, zoom %.3f): %.1f ms\n", preview.GetZoom(),
                timer.nsecsElapsed() / 1e6);
    timer.restart();
    preview.HandleCommand(kCmdActualSize);
    preview.render(&zoomTarget);
    std::printf("actual size (full decode and edits): %.1f ms\n", timer.nsecsElapsed() / 1e6);
    std::vector<double> pan;
    for (int i = 0; i < 30; ++i) {
        timer.restart();
        // Alternates 7 right and 7 left, so there is no net horizontal drift over 30 steps, while
        // the view moves 3 down each time, 90 in all.
        preview.Pan(i % 2 ? -7 : 7, 3);
        preview.render(&zoomTarget);
        pan.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("repaint at actual size while panning: median %.2f ms\n", Median(pan));
    preview.HandleCommand(kCmdCrop);
    // Make the frame smaller so that it can move.
    QKeyEvent shrink(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
    // The same event object is sent all twenty times.
    for (int i = 0; i < 20; ++i)
        QApplication::sendEvent(&preview, &shrink);
    QImage target(preview.size(), QImage::Format_RGB32);
    // One render before timing, so the first paint after the shrink is not counted.
    preview.render(&target);
    std::vector<double> repaint;
    for (int i = 0; i < 60; ++i) {
        // The direction flips every ten presses (Right, Left, Right, Left, Right, Left), so the
        // frame ends where it started.
        QKeyEvent key(QEvent::KeyPress, (i / 10) % 2 ? Qt::Key_Left : Qt::Key_Right, Qt::NoModifier);
        timer.restart();
        QApplication::sendEvent(&preview, &key);
        preview.render(&target);
        repaint.push_back(timer.nsecsElapsed() / 1e6);
    }
    std::printf("crop-mode repaint at 1600 x 1000 (frame moved by a key): median %.2f ms, max %.2f ms\n",
                Median(repaint), *std::max_element(repaint.begin(), repaint.end()));

    timer.restart();
    // The measured time covers the dialog's construction and show.
    TImageColorEditDlg dialog(preview.Photo(), nullptr);
    dialog.show();
    std::printf("open the colour dialog (two previews decoded): %.1f ms\n", timer.nsecsElapsed() / 1e6);
    std::vector<double> after;
    QScrollBar *bars[] = {dialog.SliderBar(TImageColorEditDlg::kBrightness),
                          dialog.SliderBar(TImageColorEditDlg::kContrast),
                          dialog.SliderBar(TImageColorEditDlg::kCyanRed)};
    QImage dialogTarget(dialog.AfterPreview()->size(), QImage::Format_RGB32);
    for (int i = 0; i < 45; ++i) {
        timer.restart();
        // Values run -40, -38, … up to 48, cycling through brightness, contrast and cyan-red. Each
        // bar gets every third value, so brightness gets -40, -34 and so on.
        bars[i % 3]->setValue(-40 + 2 * i);
        dialog.AfterPreview()->render(&dialogTarget);
        after.push_back(timer.nsecsElapsed() / 1e6);
    }
    const QSize shown = dialog.AfterPreview()->size();
    std::printf("\"after\" re-render and repaint of the 24 MP photo (preview %d x %d): median %.2f ms, max %.2f ms\n",
                shown.width(), shown.height(), Median(after), *std::max_element(after.begin(), after.end()));
    return 0;
}

int Show(const QString &mode, QString path)
{
    // temp must outlive exec, because the 3000 x 2000 photo made when no path is given lives in
    // it.
    QTemporaryDir temp;
    if (path.isEmpty())
        path = MakePhoto(temp.path(), 3000, 2000);
    TPriceList list;
    Formats(list);
    TThumbData item(path);
    item.SetQuantity(0, 1);
    item.SetQuantity(2, 2);
    TThumbPreview preview;
    preview.setWindowTitle(QStringLiteral("Zelvio"));
    preview.resize(1600, 1000);
    preview.SetPriceList(&list);
    preview.show();
    preview.SetPhoto(&item, true);
    if (mode == QLatin1String("crop")) {
        preview.HandleCommand(kCmdCrop);
        QKeyEvent shrink(QEvent::KeyPress, Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier);
        for (int i = 0; i < 12; ++i)
            QApplication::sendEvent(&preview, &shrink);
    } else if (mode == QLatin1String("redeye")) {
        preview.HandleCommand(kCmdRedEye);
        // A rectangle of half-size w/60 centred on MakePhoto's left eye. For 3000 x 2000 it spans
        // x 1300–1400 and y 950–1050.
        const int w = preview.Photo()->Width, h = preview.Photo()->Height;
        item.AddRedEyeRect(w / 2 - w / 20 - w / 60, h / 2 - w / 60, w / 2 - w / 20 + w / 60, h / 2 + w / 60);
        // The rectangle is added to the item directly, then RefreshPhoto is called before the
        // mouse is moved to the right eye's screen position.
        preview.RefreshPhoto();
        const QPoint eye = preview.Transform().ToScreen(QPointF(w / 2 + w / 20, h / 2)).toPoint();
        QMouseEvent move(QEvent::MouseMove, eye, preview.mapToGlobal(eye), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(&preview, &move);
    } else if (mode == QLatin1String("zoom")) {
        // Rotated first, then shown at actual size and panned.
        preview.HandleCommand(kCmdRotateRight);
        preview.HandleCommand(kCmdActualSize);
        preview.Pan(200, 100);
    } else if (mode == QLatin1String("color")) {
        // Runs once the event loop has started. The dialog's own loop ends by its 20-second
        // reject, after which the whole application quits. preview, captured by reference, lives
        // until Show returns.
        QTimer::singleShot(0, [&] {
            TImageColorEditDlg dialog(preview.Photo(), &preview);
            dialog.SliderBar(TImageColorEditDlg::kBrightness)->setValue(30);
            dialog.SliderBar(TImageColorEditDlg::kYellowBlue)->setValue(-25);
            QTimer::singleShot(20000, &dialog, &QDialog::reject);
            dialog.exec();
            QApplication::quit();
        });
    }
    // Every mode quits after 20 seconds.
    QTimer::singleShot(20000, &QApplication::quit);
    return QApplication::exec();
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 2) {
        std::fprintf(stderr, "usage: %s bench [dir] | show <crop|redeye|zoom|color|plain> [photo]\n", argv[0]);
        return 2;
    }
    SetImagingLibraryFolder(QCoreApplication::applicationDirPath());
    uintptr_t token = 0;
    ImagingStartup(&token);
    if (!IsImagingLibraryLoaded()) {
        std::fprintf(stderr, "libzvimaging.so not found beside the program\n");
        return 1;
    }
    // Any first argument other than "bench" goes to Show. args.value gives an empty string for
    // missing arguments, and an empty or unknown mode matches no branch in Show.
    const int rc = args[1] == QLatin1String("bench") ? Bench(args.value(2))
                                                     : Show(args.value(2), args.value(3));
    // Shut down after whichever mode ran, with its result passed on.
    ImagingShutdown(token);
    return rc;
}
