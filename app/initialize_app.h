#pragma once

#include "app/app_host.h"

#include <QStringList>

#include <cstdint>

namespace zv {

// The command line as the library reads it.
struct TCommandLineInfo {
    bool versionRequested = false;
    // The folder (or photo, standing for its folder) to open first, as given.
    QString folder;

    // A switch (introduced by "/" or "-") whose text is exactly "v" asks for
    // the version box; "--folder DIR" (or "--folder=DIR") names the folder to
    // open first, so that the demo and a file manager's "Open with" show
    // their photos at once. Every other argument is ignored.
    static TCommandLineInfo Parse(const QStringList& arguments);
};

// The library's start-up, with the command line given (arguments[0] is the
// program). See InitializeAppFn for the results.
std::int32_t InitializeApp(CAppHost* app, QString* newLibraryPath, const QStringList& arguments);

// The text of the version box.
QString VersionText();

} // namespace zv
