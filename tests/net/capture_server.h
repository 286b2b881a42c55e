/*
 * Runs a loopback listener on its own thread and answers every connection with one fixed reply.
 * The constructor binds a free port and starts Run. Run takes one connection at a time, reads one
 * request, stores its bytes under the mutex, sends the reply and closes the connection. Requests()
 * copies the stored list under the same mutex. The destructor sets the stop flag and shuts the
 * listening socket so that the blocked accept returns and the thread can be joined.
 */
#pragma once

// A loopback socket that records every request's raw bytes and answers each
// with one canned reply, then closes the connection.

#include <QByteArray>

#include <arpa/inet.h>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace zv::test {

// A listening socket on a free loopback port; the port goes to *port.
inline int ListenOnLoopback(int backlog, int* port)
{
    // The address keeps its zero port, so bind lets the kernel choose a free port, and getsockname
    // then reads that port back.
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
    listen(fd, backlog);
    socklen_t len = sizeof addr;
    getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    *port = ntohs(addr.sin_port);
    return fd;
}

class CaptureServer {
public:
    explicit CaptureServer(QByteArray reply = "HTTP/1.0 200 OK\r\nContent-Type: text/xml\r\n\r\n"
                                              "<r><ReturnValue code=\"0\"/></r>")
        : m_reply(std::move(reply))
    {
        m_listen = ListenOnLoopback(8, &m_port);
        m_thread = std::thread([this] { Run(); });
    }
    ~CaptureServer()
    {
        m_stop = true;
        shutdown(m_listen, SHUT_RDWR);
        close(m_listen);
        m_thread.join();
    }

    int Port() const { return m_port; }
    // The requests received so far, each as sent.
    std::vector<QByteArray> Requests()
    {
        std::lock_guard lock(m_mutex);
        return m_requests;
    }

private:
    void Run()
    {
        while (!m_stop) {
            const int c = accept(m_listen, nullptr, nullptr);
            if (c < 0)
                return;
            // A client that sends less than it announced is cut off after five seconds: recv
            // fails, and the partial bytes are still recorded and answered.
            timeval tv{5, 0};
            setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
            QByteArray data;
            char buffer[65536];
            qsizetype wanted = -1;
            // For example, with the header end at index 40 and "Content-Length: 10", wanted
            // becomes 40 + 4 + 10 = 54.
            while (wanted < 0 || data.size() < wanted) {
                const ssize_t n = recv(c, buffer, sizeof buffer, 0);
                if (n <= 0)
                    break;
                data.append(buffer, n);
                const qsizetype end = data.indexOf("\r\n\r\n");
                if (wanted < 0 && end >= 0) {
                    const QByteArray head = data.left(end).toLower();
                    const qsizetype at = head.indexOf("content-length:");
                    // The 15 is the length of "content-length:". A header without it counts as a
                    // zero-length body.
                    const qsizetype length =
                        at < 0 ? 0 : head.mid(at + 15, head.indexOf("\r\n", at) - at - 15).trimmed().toLongLong();
                    wanted = end + 4 + length;
                }
                if (wanted < 0 && data.size() > 0 && quint8(data[0]) == 0x16)
                    break; // a TLS hello, not HTTP
            }
            {
                std::lock_guard lock(m_mutex);
                m_requests.push_back(data);
            }
            send(c, m_reply.constData(), size_t(m_reply.size()), MSG_NOSIGNAL);
            close(c);
        }
    }

    QByteArray m_reply;
    int m_listen = -1;
    int m_port = 0;
    std::atomic<bool> m_stop = false;
    std::mutex m_mutex;
    std::vector<QByteArray> m_requests;
    std::thread m_thread;
};

} // namespace zv::test
