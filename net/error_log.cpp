#include "net/error_log.h"

#include "base/program_folder.h"

#include <QDateTime>
#include <QFile>

#include <mutex>

namespace zv {

namespace {

// The send queue's worker logs beside the window thread.
std::mutex g_mutex;
bool g_firstEntry = true;
// The last entry written and how often it came again since.
QByteArray g_lastKey;
qint64 g_repeats = 0;

// A reply kept in an entry: its start, then how long it was.
constexpr qsizetype kMaxMessageBytes = 4096;
// The log of one run stops growing here (a server answering nonsense to
// every try must not fill the disk).
constexpr qint64 kMaxLogBytes = 2 * 1024 * 1024;

QByteArray Stamp()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")).toLatin1();
}

} // namespace

void SetNetProgramFolderForTesting(const QString& folder)
{
    SetProgramFolderForTesting(folder);
    const std::lock_guard lock(g_mutex);
    g_firstEntry = true;
    g_lastKey.clear();
    g_repeats = 0;
}

void LogError(const QByteArray& message, const char* tag, int number)
{
    const QString path = GetLogFolder() + QStringLiteral("error.log");
    const std::lock_guard lock(g_mutex);
    if (g_firstEntry) {
        QFile::remove(path);
        g_firstEntry = false;
    }
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append) || file.size() >= kMaxLogBytes)
        return;
    const QByteArray head = QByteArray(tag) + ":" + QByteArray::number(number);
    QByteArray body = message;
    if (body.size() > kMaxMessageBytes)
        body = body.left(kMaxMessageBytes) + "\n\t... (" + QByteArray::number(message.size()) + " bytes in all)";
    // The same failure again is counted; a line tells the count when it
    // doubles, so a failure repeated a thousand times costs ten lines.
    const QByteArray key = head + '\n' + body;
    QByteArray entry;
    if (key == g_lastKey) {
        ++g_repeats;
        if ((g_repeats & (g_repeats - 1)) != 0)
            return;
        entry = "--- [" + Stamp() + "], " + head + " the same again (" + QByteArray::number(g_repeats + 1) +
                " times in all) ---\n";
    } else {
        g_lastKey = key;
        g_repeats = 0;
        entry = "--- [" + Stamp() + "], " + head + " ---\n" + body + "\n\n";
    }
    // Text mode of the log's readers: every line feed is written as CR LF.
    entry.replace("\n", "\r\n");
    file.write(entry);
}

} // namespace zv
