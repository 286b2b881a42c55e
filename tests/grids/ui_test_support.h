#pragma once

// What the grid widget tests share: the application object, photo folders
// made on the spot and a viewport of an exact size.

#include "tests/imaging/test_pictures.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QDir>
#include <QTest>

namespace zv::test {

inline void EnsureApplication()
{
    static int argc = 1;
    static char name[] = "zv_photos_ui_tests";
    static char *argv[] = {name, nullptr};
    if (!qApp)
        new QApplication(argc, argv);
}

// count small JPEGs named 000.jpg, 001.jpg ... in folder; their paths.
inline QStringList MakePhotos(const QString &folder, int count, QSize size = QSize(64, 48),
                              QColor color = QColor(200, 40, 40))
{
    QDir().mkpath(folder);
    const QImage picture = Filled(size.width(), size.height(), color);
    QStringList paths;
    for (int i = 0; i < count; ++i) {
        const QString path = QDir(folder).filePath(QStringLiteral("%1.jpg").arg(i, 3, 10, QLatin1Char('0')));
        EXPECT_TRUE(WriteJpeg(path, picture, 80));
        paths.append(path);
    }
    return paths;
}

// Shows the widget with its viewport at that size (the scroll bar may come
// and go while it settles).
inline void ShowWithViewport(QAbstractScrollArea &area, QSize viewport)
{
    // From below: a viewport that passes through a larger size on its way
    // would have its cells loaded.
    const int frame = 2 * area.frameWidth();
    area.resize(viewport + QSize(frame, frame));
    area.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&area));
    for (int i = 0; i < 3 && area.viewport()->size() != viewport; ++i) {
        area.resize(area.size() + viewport - area.viewport()->size());
        QCoreApplication::processEvents();
    }
    EXPECT_EQ(area.viewport()->size(), viewport);
}

} // namespace zv::test
