// The one export of libqrb.so.

#include "app/initialize_app.h"
#include "app/qt_message_box.h"
#include "base/message_box.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace {

zv::TQtMessageBox g_messageBox;

// Qt's own texts (Yes, No, Cancel, the fields' context menus) in Polish, as
// the rest of the program. Installed once; taken off before the library goes.
struct QtTranslation {
    QTranslator translator;
    bool installed = false;

    void Install()
    {
        if (installed || !QCoreApplication::instance())
            return;
        installed = translator.load(QLocale(QLocale::Polish, QLocale::Poland), QStringLiteral("qtbase"),
                                    QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))
            && QCoreApplication::installTranslator(&translator);
    }
    ~QtTranslation()
    {
        if (installed && QCoreApplication::instance())
            QCoreApplication::removeTranslator(&translator);
    }
} g_qtTranslation;

// The seam points into this library's own data; take it back before the
// library goes away.
struct SeamGuard {
    ~SeamGuard() { zv::SetMessageBoxSeam(nullptr); }
} g_seamGuard;

} // namespace

extern "C" __attribute__((visibility("default"))) std::int32_t InitializeApp(zv::CAppHost* app,
                                                                           QString* newLibraryPath)
{
    zv::SetMessageBoxSeam(&g_messageBox);
    g_qtTranslation.Install();
    return zv::InitializeApp(app, newLibraryPath, QCoreApplication::arguments());
}
