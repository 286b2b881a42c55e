#pragma once

#include "labserver/faults.h"
#include "labserver/lab_data.h"
#include "labserver/store.h"

#include <QByteArray>
#include <QMap>
#include <QString>

#include <QSet>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
} // namespace httplib

namespace labserver {

// What one client may cost the server.
struct RequestLimits {
    qint64 maxRequestBytes = qint64(1) << 30; // a whole request to the script, uploads included
    qint64 maxFieldBytes = 64 << 20;          // form fields and the packed fields, held in memory
    qint64 maxOtherBytes = 1 << 20;           // requests to any other address
    int maxHeaders = 100;
    qint64 maxHeaderBytes = 32 << 10;
    // A body slower than minRate bytes per second on average, once
    // rateGraceSeconds have passed, is dropped.
    qint64 minRate = 4096;
    int rateGraceSeconds = 10;
    qint64 partsMaxAgeSeconds = 2 * 24 * 3600; // unfinished parts are removed after this
    // Request bodies are read no faster than this many bytes per second,
    // all connections together, like a slow link in front of the server
    // (0: as fast as they come).
    qint64 readRate = 0;
    // The link's one-way delay in milliseconds: each request reaches the
    // script this much late and each reply leaves this much late, so an
    // exchange costs two of it, and a new connection's handshake one round
    // trip more (0: none).
    int latencyMs = 0;
};

// The server's answers: the script "zv.php" with every command, the pages,
// the test payment pages and the control request of the fault switches.
class RequestHandler {
public:
    RequestHandler(LabData data, Store store, Faults& faults, QString ftpRoot, const std::atomic<bool>& stopping,
                   RequestLimits limits = {});

    void Register(httplib::Server& server);
    // The link's delay before a reply goes out (the post-routing step).
    void DelayReply();

    // One reply of the script before any fault is applied.
    struct Reply {
        QByteArray body;
        std::string contentType = "text/xml; charset=windows-1250";
        std::string disposition; // for file replies
    };
    struct Form {
        QMap<QString, QString> fields;
        QMap<QString, QByteArray> files; // small file fields, name to content
        QByteArray packed;               // the compressed_params file, when sent
        // The "orderfile" upload, received straight into the store's incoming/.
        QString upload;
        qint64 uploadSize = 0;
        QString uploadSha256;
    };

private:
    void Script(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader);
    // Reads the body within the limits; false with res set when it was refused.
    bool ReadForm(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader,
                  Form& form);
    Reply Dispatch(const QString& command, const Form& form, const httplib::Request& req);
    void Send(Reply reply, const QString& command, httplib::Response& res);

    Reply Banner(const QString& base);
    Reply ConfigVal(const Form& f, const QString& base);
    Reply Laboratories();
    Reply PaymentTypes();
    Reply Kadrowania();
    Reply Gradations(const Form& f);
    Reply Promotions(const Form& f);
    Reply Prices(const Form& f);
    Reply RemindPassword(const Form& f);
    Reply IsClientLoginExist(const Form& f);
    Reply GetClientInfo(const Form& f);
    Reply CreateNewClient(const Form& f);
    Reply UpdateClientInfo(const Form& f);
    Reply BeginNewOrder(const Form& f);
    Reply SendOrderFile(const Form& f);
    Reply GetFileStatus(const Form& f);
    Reply CancelNewOrder(const Form& f);
    Reply GetOrderHist(const Form& f);
    Reply IsUpdateAvaliable(const Form& f);
    Reply CheckForUpdate(const httplib::Request& req);
    Reply GetNewGDIPlus();

    Account* CheckLogin(const Form& f, const char* loginField);
    // Copies a file the client put on the FTP server into incoming/.
    bool TakeFtpFile(const QString& buildId, int order, const QString& name, Form& into);
    Reply StoreUpload(int orderId, const QString& name, const Form& f);
    // Holds the reading of n body bytes back to the link's rate.
    void Throttle(size_t n);
    // The link's delay before a request is read: a round trip more when it
    // opens a connection.
    void DelayRequest(const httplib::Request& req);

    LabData m_data;
    Store m_store;
    Faults& m_faults;
    QString m_ftpRoot;
    const std::atomic<bool>& m_stopping;
    RequestLimits m_limits;
    // Data and store. Held only for short steps: receiving, copying and
    // joining files and writing a new order's folder happen outside it.
    std::mutex m_mutex;
    QSet<QString> m_joining; // "order/name" of files whose parts are being joined
    std::chrono::steady_clock::time_point m_lastSweep;
    std::mutex m_linkMutex;
    std::chrono::steady_clock::time_point m_linkFree; // when the slow link has carried what it was given
};

} // namespace labserver
