/*
 * Serves fixed pages over HTTP on a loopback port and logs every request. Each accepted socket
 * sends its readyRead to read, which collects bytes per socket until the headers and any
 * Content-Length body are complete. It then records the request, answers with the page set for the
 * path or a 404, and closes the connection. Tests call SetPage before navigating and read the log
 * afterwards with RequestsFor.
 */
#pragma once

// A loopback HTTP server for the browser tests: answers every request with
// the page set for its path and keeps each request as it arrived.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QTcpServer>
#include <QTcpSocket>

namespace zv::test {

class PageServer final : public QObject {
public:
    struct Request {
        QByteArray method;
        QByteArray path;
        QByteArray headers;
        QByteArray body;
    };

    PageServer()
    {
        // Port 0 lets the system pick a free port; Address reads the port back.
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* socket = m_server.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, this, [this, socket] { read(socket); });
                // Each socket deletes itself once the peer disconnects.
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    QString Address(const QString& path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(m_server.serverPort()).arg(path);
    }
    void SetPage(const QByteArray& path, const QByteArray& html) { m_pages[path] = html; }
    // Requests for path (the engine's own favicon requests are left out).
    QList<Request> RequestsFor(const QByteArray& path) const
    {
        QList<Request> found;
        for (const Request& r : m_requests)
            if (r.path == path)
                found << r;
        return found;
    }

private:
    void read(QTcpSocket* socket)
    {
        QByteArray& buffer = m_buffers[socket];
        buffer += socket->readAll();
        // Until the blank line ending the headers has arrived, read waits for the next readyRead.
        const qsizetype end = buffer.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const QByteArray head = buffer.left(end);
        qsizetype length = 0;
        for (const QByteArray& line : head.split('\n'))
            if (line.toLower().startsWith("content-length:"))
                length = line.mid(15).trimmed().toLongLong();
        // The request is handled only once the whole body is buffered.
        if (buffer.size() < end + 4 + length)
            return;
        const QList<QByteArray> first = head.left(head.indexOf('\r')).split(' ');
        // The method and path come from the request line split on spaces; the full header block is
        // kept for header checks.
        Request r{first.value(0), first.value(1), head, buffer.mid(end + 4, length)};
        m_buffers.remove(socket);
        m_requests << r;
        const QByteArray page = m_pages.value(r.path);
        // A path that was never set yields a null array and gets a 404.
        const QByteArray status = page.isNull() ? "404 Not Found" : "200 OK";
        socket->write("HTTP/1.1 " + status + "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: " +
                      QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
        socket->disconnectFromHost();
    }

    QTcpServer m_server;
    QHash<QByteArray, QByteArray> m_pages;
    QHash<QTcpSocket*, QByteArray> m_buffers;
    QList<Request> m_requests;
};

} // namespace zv::test
