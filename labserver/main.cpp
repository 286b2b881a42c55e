// labserver: the reference laboratory order server, for development, tests
// and the demo. Listens on 127.0.0.1 only.
//
//   labserver --data DIR --store DIR --port N [--ftp-root DIR] [--fault KIND[:N[:COUNT[:COMMAND]]]]...
//             [--read-timeout S] [--min-rate BYTES] [--rate-grace S] [--parts-max-age S]
//             [--read-rate BYTES] [--latency MS]
//
// With --port 0 a free port is chosen; the port is always printed on the
// first line of standard output. A port already in use is an error. SIGTERM
// or SIGINT stop it cleanly.

#include "labserver/faults.h"
#include "labserver/lab_data.h"
#include "labserver/request_handler.h"
#include "labserver/store.h"

#include <httplib.h>

#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <pthread.h>
#include <strings.h>
#include <thread>
#include <unistd.h>

namespace {

int Usage()
{
    std::fprintf(stderr, "usage: labserver --data DIR --store DIR --port N [--ftp-root DIR] "
                         "[--fault KIND[:N[:COUNT[:COMMAND]]]]... [--read-timeout S] [--min-rate BYTES] "
                         "[--rate-grace S] [--parts-max-age S] [--read-rate BYTES] [--latency MS]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QString dataDir, storeDir, ftpRoot;
    int port = -1;
    int readTimeout = 10;
    labserver::RequestLimits limits;
    labserver::Faults faults;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        const bool hasValue = i + 1 < argc;
        if (arg == u"--data" && hasValue)
            dataDir = QString::fromLocal8Bit(argv[++i]);
        else if (arg == u"--store" && hasValue)
            storeDir = QString::fromLocal8Bit(argv[++i]);
        else if (arg == u"--port" && hasValue)
            port = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == u"--read-timeout" && hasValue)
            readTimeout = std::max(1, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (arg == u"--min-rate" && hasValue)
            limits.minRate = QString::fromLocal8Bit(argv[++i]).toLongLong();
        else if (arg == u"--read-rate" && hasValue)
            limits.readRate = QString::fromLocal8Bit(argv[++i]).toLongLong();
        else if (arg == u"--latency" && hasValue)
            limits.latencyMs = std::max(0, QString::fromLocal8Bit(argv[++i]).toInt());
        else if (arg == u"--rate-grace" && hasValue)
            limits.rateGraceSeconds = QString::fromLocal8Bit(argv[++i]).toInt();
        else if (arg == u"--parts-max-age" && hasValue)
            limits.partsMaxAgeSeconds = QString::fromLocal8Bit(argv[++i]).toLongLong();
        else if (arg == u"--ftp-root" && hasValue)
            ftpRoot = QString::fromLocal8Bit(argv[++i]);
        else if (arg == u"--fault" && hasValue) {
            if (!faults.AddOption(QString::fromLocal8Bit(argv[++i]))) {
                std::fprintf(stderr, "labserver: unknown fault %s\n", argv[i]);
                return 2;
            }
        } else
            return Usage();
    }
    if (dataDir.isEmpty() || storeDir.isEmpty() || port < 0 || port > 65535)
        return Usage();

    QString error;
    auto data = labserver::LabData::Load(dataDir, error);
    if (!data) {
        std::fprintf(stderr, "labserver: %s\n", qPrintable(error));
        return 1;
    }
    auto store = labserver::Store::Open(storeDir, data->seedAccounts, error);
    if (!store) {
        std::fprintf(stderr, "labserver: %s\n", qPrintable(error));
        return 1;
    }

    // The stopSignals are taken by one waiting thread, never by a handler that
    // could interrupt the server in the middle of its work.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGTERM);
    sigaddset(&stopSignals, SIGINT);
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    std::atomic<bool> stopping = false;
    httplib::Server server;
    labserver::RequestHandler handler(std::move(*data), std::move(*store), faults, ftpRoot, stopping, limits);
    handler.Register(server);
    // A client that stops sending holds one worker until the read timeout;
    // enough workers that a few such clients do not stop everyone else.
    server.new_task_queue = [] { return new httplib::ThreadPool(64); };
    server.set_read_timeout(readTimeout, 0);
    server.set_write_timeout(30, 0);
    // As a common web server does: a kept connection serves up to 100 requests.
    server.set_keep_alive_max_count(100);
    // A reply written in two pieces would otherwise wait for the client's
    // delayed acknowledgement on a kept connection.
    server.set_tcp_nodelay(true);
    server.set_payload_max_length(size_t(limits.maxRequestBytes));
    // The library closes an HTTP/1.0 connection that did not ask to be kept,
    // yet its reply says "Keep-Alive". A client that believes it sends its
    // next request into the closing socket, and a large upload then dies
    // midway with a broken pipe. Say what is done.
    server.set_post_routing_handler([&handler](const httplib::Request& req, httplib::Response& res) {
        const std::string connection = req.get_header_value("Connection");
        const bool kept = req.version == "HTTP/1.0" ? strcasecmp(connection.c_str(), "keep-alive") == 0
                                                    : strcasecmp(connection.c_str(), "close") != 0;
        if (!kept)
            res.set_header("Connection", "close");
        handler.DelayReply();
    });
    // The library's default also sets SO_REUSEPORT, with which a second
    // server on the same port starts and takes half of the connections.
    server.set_socket_options([](int sock) {
        int yes = 1;
        setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    });

    const int bound = port == 0 ? server.bind_to_any_port("127.0.0.1") : (server.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound <= 0) {
        std::fprintf(stderr, "labserver: cannot listen on 127.0.0.1:%d\n", port);
        return 1;
    }
    std::printf("%d\n", bound);
    std::fflush(stdout);

    std::atomic<bool> listening = true;
    std::thread waiter([&] {
        int received = 0;
        sigwait(&stopSignals, &received);
        stopping = true;
        // A signal may come before the server has started listening; stop
        // does nothing then, so keep asking until the loop has ended.
        while (listening) {
            server.stop();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });
    server.listen_after_bind();
    listening = false;
    if (!stopping)
        kill(getpid(), SIGTERM); // wakes the waiter
    waiter.join();
    return 0;
}
