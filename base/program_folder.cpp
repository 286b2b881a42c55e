/*
 * Finds the program folder (or a test override) and decides whether it can be written. From that
 * it picks the log and work folders: the program folder itself when it is writable, otherwise a
 * zelvio subfolder of the user's XDG state or cache directory. Every folder returned ends in "/".
 */
#include "base/program_folder.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <unistd.h>

namespace zv {

namespace {

QString g_override;

} // namespace

void SetProgramFolderForTesting(const QString& folder)
{
    g_override = folder;
}

QString GetProgramFolder()
{
    // A non-empty override wins over the real folder, with a slash added when missing.
    if (!g_override.isEmpty())
        return g_override.endsWith(QLatin1Char('/')) ? g_override : g_override + QLatin1Char('/');
    // The library lives inside the launcher's process, so the executable's
    // folder is the launcher's even without an application object.
    QString folder = QCoreApplication::instance()
                         ? QCoreApplication::applicationDirPath()
                         : QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).symLinkTarget())
                               .absolutePath();
    // Falls back to the current directory when no executable folder was found.
    if (folder.isEmpty())
        folder = QDir::currentPath();
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    return folder;
}

bool IsProgramFolderWritable(const QString& folder)
{
    const QString clean = QDir::cleanPath(folder);
    // /usr and everything under it count as not writable even where access(2) would allow writing;
    // "/usr/" rather than "/usr" keeps a folder such as "/usrlocal" from matching.
    if (clean.isEmpty() || clean == QLatin1String("/usr") || clean.startsWith(QLatin1String("/usr/")))
        return false;
    return ::access(QFile::encodeName(clean).constData(), W_OK) == 0;
}

bool ProgramFolderWritable()
{
    return IsProgramFolderWritable(GetProgramFolder());
}

namespace {

QString UserFolder(const char* variable, const QString& fallback)
{
    QString base = qEnvironmentVariable(variable);
    // An empty or relative variable is ignored in favour of the fallback under the home folder.
    if (base.isEmpty() || !QDir::isAbsolutePath(base))
        base = fallback;
    const QString folder = QDir::cleanPath(base) + QStringLiteral("/zelvio/");
    // Creates the folder on each call when it is missing.
    QDir().mkpath(folder);
    return folder;
}

} // namespace

// Logs go to the state folder, for example ~/.local/state/zelvio/ when XDG_STATE_HOME is unset.
QString GetLogFolder()
{
    if (ProgramFolderWritable())
        return GetProgramFolder();
    return UserFolder("XDG_STATE_HOME", QDir::homePath() + QStringLiteral("/.local/state"));
}

// Work files go to the cache folder, for example ~/.cache/zelvio/.
QString GetWorkFolder()
{
    if (ProgramFolderWritable())
        return GetProgramFolder();
    return UserFolder("XDG_CACHE_HOME", QDir::homePath() + QStringLiteral("/.cache"));
}

} // namespace zv
