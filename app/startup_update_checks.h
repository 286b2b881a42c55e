#pragma once

#include <QString>
#include <QStringList>

namespace zv {

// The file name of the imaging module the binding loads, and the major
// version it must carry.
inline constexpr char kImagingModuleFile[] = "libzvimaging.so";
inline constexpr int kImagingModuleMajor = 6;
// The library the launcher loads from the program folder.
inline constexpr char kMainLibraryFile[] = "libqrb.so";

// Before the document type is registered: a newer library offered by the
// server is downloaded (up to three attempts, each needing a version
// record), and an imaging module that is missing or not of major version 6
// is fetched and put in place. A notice window is shown while either runs.
// True when a newer library was downloaded: its full path is then in
// newLibraryPath and the launcher installs it. False: start-up goes on.
// A download that replaced one of the program's own files in the folder is
// moved aside and the original put back, so a bad or unwanted download
// never leaves the program without its library.
bool RunStartupUpdateChecks(QString& newLibraryPath);

// Whether the server answers at all, asked with a bounded wait while a
// notice window paints. Reachable also when no address is configured (the
// commands then fail at once).
struct ServerReachability {
    bool reachable = true;
    QString address; // the address that was tried
};
ServerReachability ProbeServer(int timeoutMs = 10000);
// The result of the latest probe of this run (reachable before any).
const ServerReachability& LastServerProbe();

} // namespace zv
