#include "launcher/single_instance_app.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace zv {
namespace {

// An announcement: its length (4 bytes, big-endian), then the working folder
// and the arguments, each ended by a NUL, in UTF-8. Arguments may hold
// spaces and several photo paths; anything longer than the bound is no
// announcement of ours.
constexpr quint32 kMaxAnnouncementBytes = 256 * 1024;
constexpr int kAnnounceTimeoutMs = 1000;

// One lock and socket per user session: the runtime folder is private to the
// user and emptied at log-out.
QString runtimeFolder()
{
    QString dir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (dir.isEmpty() || !QDir(dir).exists()) {
        dir = QDir::tempPath() + QStringLiteral("/zelvio-%1").arg(getuid());
        QDir().mkpath(dir);
    }
    return dir;
}

QByteArray announcementOf(const QStringList& arguments)
{
    QByteArray body = QDir::currentPath().toUtf8() + '\0';
    for (const QString& argument : arguments)
        body += argument.toUtf8() + '\0';
    // Too much to say: the running instance still comes to the front.
    if (quint32(body.size()) > kMaxAnnouncementBytes)
        body = QDir::currentPath().toUtf8() + '\0';
    const quint32 length = quint32(body.size());
    QByteArray message(4, '\0');
    for (int i = 0; i < 4; ++i)
        message[i] = char(length >> (24 - 8 * i));
    return message + body;
}

} // namespace

CSingleInstanceApp::CSingleInstanceApp(int& argc, char** argv, const QString& instanceName)
    : QApplication(argc, argv)
    , m_instanceName(instanceName)
{
    const QString base = runtimeFolder() + QLatin1Char('/') + instanceName;
    const QByteArray lockPath = QFile::encodeName(base + QStringLiteral(".lock"));
    m_lockFd = ::open(lockPath.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    // Without a lock file there is no way to tell; run rather than refuse.
    m_firstInstance = m_lockFd < 0 || ::flock(m_lockFd, LOCK_EX | LOCK_NB) == 0;

    m_socketPath = base + QStringLiteral(".sock");
    if (m_firstInstance) {
        m_server = new QLocalServer(this);
        m_server->setSocketOptions(QLocalServer::UserAccessOption);
        // We hold the lock, so a socket file left over is a dead instance's.
        QLocalServer::removeServer(m_socketPath);
        if (m_server->listen(m_socketPath))
            connect(m_server, &QLocalServer::newConnection, this,
                    &CSingleInstanceApp::acceptAnnouncements);
        else
            qWarning("zelvio: cannot listen on %s: %s", qPrintable(m_socketPath),
                     qPrintable(m_server->errorString()));
    } else {
        announceToFirstInstance();
    }
}

CSingleInstanceApp::~CSingleInstanceApp()
{
    if (m_server)
        m_server->close();
    if (m_lockFd >= 0)
        ::close(m_lockFd); // releases the lock
}

void CSingleInstanceApp::OnSecondInstance(quintptr, quintptr) {}

void CSingleInstanceApp::acceptAnnouncements()
{
    while (QLocalSocket* socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, socket, [this, socket] {
            if (socket->bytesAvailable() < 4)
                return;
            const QByteArray head = socket->peek(4);
            quint32 length = 0;
            for (int i = 0; i < 4; ++i)
                length = (length << 8) | quint8(head[i]);
            if (length > kMaxAnnouncementBytes) {
                socket->abort();
                return;
            }
            if (socket->bytesAvailable() < qint64(4 + length))
                return;
            socket->skip(4);
            const QByteArray message = socket->read(length);
            socket->disconnectFromServer();
            announcementArrived(message);
        });
    }
}

void CSingleInstanceApp::announcementArrived(const QByteArray& message)
{
    QList<QByteArray> fields = message.split('\0');
    // Every field ends with a NUL: the split leaves one empty piece behind.
    if (fields.size() < 2 || !fields.last().isEmpty())
        return;
    fields.removeLast();
    const QString workingFolder = QString::fromUtf8(fields.takeFirst());
    QStringList arguments;
    for (const QByteArray& field : std::as_const(fields))
        arguments << QString::fromUtf8(field);
    OnSecondInstance(0, 0);
    emit secondInstanceAnnounced(arguments, workingFolder);
}

void CSingleInstanceApp::announceToFirstInstance()
{
    const QByteArray message = announcementOf(arguments());
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(kAnnounceTimeoutMs))
        return; // the first instance is still starting or gone: end silently all the same
    socket.write(message);
    socket.waitForBytesWritten(kAnnounceTimeoutMs);
    // Until the first instance has read it: a socket closed at once may drop
    // what is still in flight.
    if (socket.state() == QLocalSocket::ConnectedState)
        socket.waitForDisconnected(kAnnounceTimeoutMs);
}

} // namespace zv
