#pragma once

#include "net/internet_handle.h"

#include <QString>
#include <QStringList>

#include <chrono>
#include <memory>

class QTimer;

namespace zv {

class TUpdateInfoDlg;

// The file name of the imaging module the binding loads, and the major
// version it must carry.
inline constexpr char kImagingModuleFile[] = "libzvimaging.so";
inline constexpr int kImagingModuleMajor = 6;

// Before the document type is registered: a newer library offered by the
// server is downloaded (up to three attempts, each needing a version
// record), and an imaging module that is missing or not of major version 6
// is fetched and put in place. A notice window is shown while either runs.
// True when a newer library was downloaded: its full path is then in
// newLibraryPath and the launcher installs it. False: start-up goes on.
// Downloads land beside the program's files, never on them, so a bad or
// unwanted download never leaves the program without its library.
bool RunStartupUpdateChecks(QString& newLibraryPath);

// Whether the server answers at all, asked with a bounded wait while a
// notice window paints. Reachable also when no address is configured (the
// commands then fail at once).
struct ServerReachability {
    bool reachable = true;
    QString address; // the address that was tried
};
ServerReachability ProbeServer(int timeoutMs = 10000);
// The result of the latest probe of this run (reachable before any), or
// unreachable once a server wait gave up.
const ServerReachability& LastServerProbe();
// The message that names an address that does not answer.
QString ServerUnreachableText(const QString& address);

// While it lives, the server commands of the window thread keep the windows
// painting as they wait (user input is held until the command is over).
// At start-up, moreover, a command that has waited longer than a moment
// shows the notice "connecting to the server" (unless a notice is on the
// screen already), and one that has heard nothing from the server for
// quietLimitMs is given up: the customer is told the address that does not
// answer (once), the server counts as unreachable for the rest of the run
// and the following commands of the scope give up at once. Later in the
// run the transfers' own limits and the callers' retries apply.
class TServerWaitScope final : public ITransferWait {
public:
    enum class Kind { StartUp, Painting };
    explicit TServerWaitScope(Kind kind = Kind::StartUp, int quietLimitMs = 20000);
    ~TServerWaitScope() override;
    TServerWaitScope(const TServerWaitScope&) = delete;
    TServerWaitScope& operator=(const TServerWaitScope&) = delete;

    bool Waiting(const TransferWaitState& state) override;
    void Done() override;

private:
    void HideNotice();

    ITransferWait* m_previous = nullptr;
    const Kind m_kind;
    const std::chrono::milliseconds m_quietLimit;
    std::unique_ptr<TUpdateInfoDlg> m_notice;
    std::unique_ptr<QTimer> m_hideTimer;
    bool m_gaveUp = false;
    int m_pumping = 0;
};

} // namespace zv
