#include "launcher/zelvio_app.h"

#include <QCoreApplication>
#include <QLoggingCategory>

#include <unistd.h>

namespace {

// A desktop program says nothing on the terminal when all is well: Qt's debug
// and information lines, the payment pages' script messages and the
// embedded browser's start-up report come only with ZELVIO_DEBUG=1.
// Warnings stay: they name something that went wrong.
void QuietUnlessDebugging()
{
    if (qgetenv("ZELVIO_DEBUG") == "1")
        return;
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false\n*.info=false\njs.warning=false"));
    QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
    if (!flags.contains("--log-level"))
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --log-level=3").trimmed());
}

} // namespace

int main(int argc, char** argv)
{
    QuietUnlessDebugging();
    // The browser of the payment pages lives in libqrb.so, loaded after the
    // application object exists; Qt WebEngine needs these before it.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && qEnvironmentVariableIsEmpty("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1"); // Chromium refuses its sandbox as root

    zv::TZelvioApp app(argc, argv);
    if (!app.InitInstance())
        return app.ExitCode();
    const int code = app.exec();
    app.ExitInstance();
    return code;
}
