#include "app/startup_update_checks.h"

#include "app/app_host.h"
#include "base/event_pump.h"
#include "base/message_box.h"
#include "base/program_folder.h"
#include "base/string_table.h"
#include "dialogs/update_info_dlg.h"
#include "net/file_version_info.h"
#include "net/http_client.h"
#include "net/server_address.h"
#include "net/server_connector.h"

#include <QApplication>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <memory>

namespace zv {
namespace {

constexpr int kUpdateAttempts = 3;
constexpr int kConnectingNotice = 33900;
constexpr int kServerUnreachable = 33901;
// How long a command waits before the notice shows.
constexpr std::chrono::milliseconds kNoticeDelay{300};

ServerReachability g_lastProbe;

QString ProgramFile(const char* name)
{
    QString folder = GetProgramFolder();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder + QLatin1String(name);
}

bool HasVersionRecord(const QString& path)
{
    CFileVersionInfo info;
    return info.Create(path) && info.IsValid();
}

int MajorVersion(const QString& path)
{
    CFileVersionInfo info;
    if (!info.Create(path) || !info.IsValid())
        return -1;
    return info.GetMajorVersion();
}

// The notice, shown for as long as the object lives. No notice without a
// window system (the checks still run).
class TNotice {
public:
    explicit TNotice(const QString& text = QString())
    {
        if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
            m_dialog = std::make_unique<TUpdateInfoDlg>(text);
            m_dialog->ShowNow();
        }
    }
    ~TNotice()
    {
        if (m_dialog)
            m_dialog->hide();
    }

private:
    std::unique_ptr<TUpdateInfoDlg> m_dialog;
};

bool DownloadProgramUpdate(TServerConnector& connector, int packets, QString& newLibraryPath)
{
    TNotice notice;
    for (int attempt = 1; attempt <= kUpdateAttempts; ++attempt) {
        // The download never lands on the running library; the launcher
        // swaps it in only once it is known to be good.
        QString path;
        const bool downloaded = connector.CheckForUpdate(packets, path);
        if (downloaded && HasVersionRecord(path)) {
            newLibraryPath = QFileInfo(path).absoluteFilePath();
            qInfo().noquote() << "update: downloaded" << newLibraryPath;
            return true;
        }
        qWarning().noquote() << "update: attempt" << attempt << "failed"
                             << (downloaded ? "(no version record in the file)" : "(download failed)");
        if (downloaded)
            QFile::remove(path);
    }
    return false;
}

void CheckImagingModule(TServerConnector& connector)
{
    const QString local = ProgramFile(kImagingModuleFile);
    if (QFile::exists(local) && MajorVersion(local) == kImagingModuleMajor)
        return;

    TNotice notice;
    QString path;
    if (!connector.DownloadGDIPlus(path)) {
        qWarning().noquote() << "imaging module: no usable download";
        return;
    }
    if (MajorVersion(path) != kImagingModuleMajor) {
        qWarning().noquote() << "imaging module: the download is not of major version" << kImagingModuleMajor;
        QFile::remove(path);
        return;
    }
    if (QFile::exists(local) && !QFile::remove(local)) {
        qWarning().noquote() << "imaging module: cannot replace" << local;
        QFile::remove(path);
        return;
    }
    if (QFile::rename(path, local))
        qInfo().noquote() << "imaging module: replaced" << local;
}

// The probe's transfers keep the notice painted (input held) and are given
// up once they have taken limit.
class TProbeWait final : public ITransferWait {
public:
    explicit TProbeWait(std::chrono::milliseconds limit) : m_limit(limit), m_previous(SetThreadTransferWait(this)) {}
    ~TProbeWait() override { SetThreadTransferWait(m_previous); }
    TProbeWait(const TProbeWait&) = delete;
    TProbeWait& operator=(const TProbeWait&) = delete;

    bool Waiting(const TransferWaitState& state) override
    {
        if (state.elapsed >= m_limit)
            return false;
        PumpEventsHoldingInput();
        return true;
    }
    void Done() override {}

private:
    const std::chrono::milliseconds m_limit;
    ITransferWait* const m_previous;
};

bool IsNoticeShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    return std::any_of(windows.begin(), windows.end(), [](const QWidget* w) {
        return w->isVisible() && qobject_cast<const TUpdateInfoDlg*>(w);
    });
}

} // namespace

QString ServerUnreachableText(const QString& address)
{
    return LoadString(kServerUnreachable).replace(QLatin1String("%s"), address);
}

TServerWaitScope::TServerWaitScope(Kind kind, int quietLimitMs)
    : m_previous(SetThreadTransferWait(this)), m_kind(kind), m_quietLimit(quietLimitMs)
{
    if (qobject_cast<QApplication*>(QCoreApplication::instance())) {
        // Hidden only once the commands have stopped for a moment, so that a
        // row of commands shows one steady notice; a dialog opening between
        // them runs its event loop, and the notice goes.
        m_hideTimer = std::make_unique<QTimer>();
        m_hideTimer->setSingleShot(true);
        m_hideTimer->setInterval(150);
        QObject::connect(m_hideTimer.get(), &QTimer::timeout, [this] { HideNotice(); });
    }
}

TServerWaitScope::~TServerWaitScope()
{
    SetThreadTransferWait(m_previous);
}

bool TServerWaitScope::Waiting(const TransferWaitState& state)
{
    if (m_gaveUp)
        return false;
    if (m_kind == Kind::StartUp && state.quiet >= m_quietLimit) {
        m_gaveUp = true;
        HideNotice();
        const QString address = ServerBaseAddress();
        qWarning().noquote() << "server: no answer from" << address << "for" << state.quiet.count()
                             << "ms; the command is given up";
        g_lastProbe.reachable = false;
        g_lastProbe.address = address;
        ShowMessage(ServerUnreachableText(address), MsgIcon::Warning);
        return false;
    }
    if (!m_hideTimer)
        return true; // no window system: nothing to paint
    m_hideTimer->stop();
    if (m_pumping > 0)
        return true; // a command started by the pump itself
    if (m_kind == Kind::StartUp && state.elapsed >= kNoticeDelay && !IsNoticeShown()) {
        if (!m_notice)
            m_notice = std::make_unique<TUpdateInfoDlg>(LoadString(kConnectingNotice));
        m_notice->ShowNow();
    }
    ++m_pumping;
    PumpEventsHoldingInput();
    --m_pumping;
    return true;
}

void TServerWaitScope::Done()
{
    if (m_hideTimer && m_notice && m_notice->isVisible())
        m_hideTimer->start();
}

void TServerWaitScope::HideNotice()
{
    if (m_notice)
        m_notice->hide();
}

bool RunStartupUpdateChecks(QString& newLibraryPath)
{
    // A package's program is updated by the package manager: nothing of
    // the program's may be replaced behind its back.
    if (!ProgramFolderWritable()) {
        qInfo().noquote() << "update: the program folder is read-only, updates are off";
        return false;
    }
    TServerWaitScope wait;
    TServerConnector connector;
    if (qEnvironmentVariableIsEmpty(kSkipUpdateVariable)) {
        int packets = 0;
        if (connector.IsUpdateAvaliable(packets)) {
            if (DownloadProgramUpdate(connector, packets, newLibraryPath))
                return true;
        } else {
            qInfo().noquote() << "update: none offered";
        }
    }
    CheckImagingModule(connector);
    return false;
}

ServerReachability ProbeServer(int timeoutMs)
{
    ServerReachability result;
    result.address = ServerBaseAddress();
    if (result.address.isEmpty() || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return result;

    TNotice notice(LoadString(kConnectingNotice));
    TProbeWait wait{std::chrono::milliseconds(timeoutMs)};
    THttpClient client;
    // Any HTTP answer, an error status too, shows that the server is there.
    result.reachable = client.Open(ServerScriptAddress()) && (client.SendHead() || client.LastOutcome().status != 0);
    if (!result.reachable)
        qWarning().noquote() << "server: no answer from" << result.address << "-" << client.LastOutcome().transportMessage;
    g_lastProbe = result;
    return result;
}

const ServerReachability& LastServerProbe()
{
    return g_lastProbe;
}

} // namespace zv
