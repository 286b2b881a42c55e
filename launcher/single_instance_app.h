#pragma once

#include <QApplication>
#include <QString>

class QLocalServer;

namespace zv {

// An application object that keeps the program to one instance per desktop
// session. The first instance holds an advisory lock on a file named after
// the instance name; the system drops it when the process ends, however it
// ends, so a crashed first instance never blocks the next start. A later
// instance forwards its arguments and working folder over a local socket in
// the user's runtime folder (only the user can reach it), then ends.
class CSingleInstanceApp : public QApplication {
    Q_OBJECT
public:
    CSingleInstanceApp(int& argc, char** argv, const QString& instanceName);
    ~CSingleInstanceApp() override;

    bool IsFirstInstance() const { return m_firstInstance; }

    // Called in the first instance when a later one has announced itself.
    virtual void OnSecondInstance(quintptr wParam, quintptr lParam);

signals:
    // Emitted after OnSecondInstance with the later instance's arguments
    // (its program name first) and the folder it was started in, against
    // which relative paths among them are meant. The library connects to it
    // by name (kSecondInstanceSignal).
    void secondInstanceAnnounced(const QStringList& arguments, const QString& workingFolder);

private:
    void acceptAnnouncements();
    void announceToFirstInstance();
    void announcementArrived(const QByteArray& message);

    QString m_instanceName;
    QString m_socketPath;
    int m_lockFd = -1;
    bool m_firstInstance = false;
    QLocalServer* m_server = nullptr;
};

} // namespace zv
