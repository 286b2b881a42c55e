#pragma once

// Owners of the network handles the form client and the FTP upload use. Each
// owner holds one libcurl handle (or its part of one) and frees it once.
// Operations of the owners throw CInternetException; the clients above them
// catch it and turn it into a false result.

#include "net/internet_status_callback.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

typedef void CURL;

namespace zv {

class CInternetHandle;

// The error of a failed network step.
class CInternetException {
public:
    CInternetException(const CInternetHandle* handle, long lastError, QByteArray responseText,
                       QString message);

    const CInternetHandle* handle = nullptr;
    long lastError = 0;     // the library's error code at the failure
    long extendedError = 0; // the server's code, when one is known (HTTP status, FTP reply)
    QByteArray responseText; // the library's error text, or "Unknown error"
    QString message;
};

// Time limits of every transfer. No call may hang forever: a transfer that
// moves less than lowSpeedLimit bytes per second for lowSpeedSeconds fails.
struct TransferTimeouts {
    long connectSeconds = 30;
    long lowSpeedLimit = 1;
    long lowSpeedSeconds = 120;
};
const TransferTimeouts& CurrentTransferTimeouts();
// Tests shorten the limits; applies to transfers started afterwards.
void SetTransferTimeoutsForTesting(const TransferTimeouts& timeouts);

// Where a thread wants to stay alive while its transfers wait (the window
// thread keeps painting), it installs a waiter: its transfers then run in
// short slices and Waiting is called between them, about every 30 ms and
// never from inside a library callback. Returning false gives the transfer
// up; it fails as timed out. Done follows every transfer that was waited on.
struct TransferWaitState {
    std::chrono::milliseconds elapsed{0}; // since the transfer began
    std::chrono::milliseconds quiet{0};   // since a byte last moved either way
};
class ITransferWait {
public:
    virtual ~ITransferWait() = default;
    virtual bool Waiting(const TransferWaitState& state) = 0;
    virtual void Done() = 0;
};
// Installs wait (not owned; null: none) for the calling thread's transfers
// and returns the one it replaces.
ITransferWait* SetThreadTransferWait(ITransferWait* wait);

// How many transfers (HTTP requests, FTP uploads) the process has started,
// whatever became of them: the figure the reliability tests bound.
quint64 TransfersStarted();

// Header codes understood by CHttpFile::QueryInfo.
enum class HttpQuery : unsigned { ContentType = 1, StatusCode = 19, ContentDisposition = 47 };

class CInternetHandle {
public:
    CInternetHandle() = default;
    CInternetHandle(const CInternetHandle&) = delete;
    CInternetHandle& operator=(const CInternetHandle&) = delete;
    virtual ~CInternetHandle() = default;

    // Attaches an observer (not owned, may be null) to this handle.
    void SetStatusObserver(CInternetStatusCallback* observer) { m_observer = observer; }
    CInternetStatusCallback* StatusObserver() const { return m_observer; }

    // Passes one notification with a byte count to the observer, if any.
    void NotifyCount(quint32 status, quint32 count);
    // Passes one notification without information.
    void Notify(quint32 status);

private:
    CInternetStatusCallback* m_observer = nullptr;
};

// An internet session: the user agent every connection made from it sends.
class CInternetSession final : public CInternetHandle {
public:
    explicit CInternetSession(QByteArray userAgent);
    const QByteArray& UserAgent() const { return m_userAgent; }

private:
    QByteArray m_userAgent;
};

// A connection to one server: one curl easy handle kept for the owner's life,
// so that the library can reuse the connection between requests.
class CInternetConnection : public CInternetHandle {
public:
    ~CInternetConnection() override;
    const QByteArray& Host() const { return m_host; }
    const QByteArray& UserAgent() const { return m_userAgent; }
    quint16 Port() const { return m_port; }
    CURL* Easy() const { return m_easy; }
    // The owner's own cache of kept connections (null: the library's);
    // closed with the owner.
    void* ConnectionCache() const { return m_connectionCache; }

protected:
    CInternetConnection(const CInternetSession& session, QByteArray host, quint16 port);
    // Sets the options every transfer of this connection shares.
    void ApplyCommonOptions();

    QByteArray m_userAgent;
    QByteArray m_host;
    quint16 m_port = 0;
    CURL* m_easy = nullptr;
    void* m_connectionCache = nullptr;
};

class CHttpFile;

class CHttpConnection final : public CInternetConnection {
public:
    // scheme is "http" or "https"; https is spoken with TLS and certificate checks.
    CHttpConnection(const CInternetSession& session, QByteArray scheme, QByteArray host, quint16 port);
    const QByteArray& Scheme() const { return m_scheme; }

    // Opens a request object for verb and path (path with its query, encoded).
    std::unique_ptr<CHttpFile> OpenRequest(QByteArray verb, QByteArray path);

private:
    QByteArray m_scheme;
};

class TransferGroup;

// One HTTP request. SendRequest carries out the whole exchange: the body goes
// out in pieces of at most kBodyPieceBytes, each giving the observer one
// request-sent notification; the reply is received into memory (at most
// kMaxReplyBytes) and then served by QueryInfo and Read. The path goes into
// the request line byte for byte. A reply cut short is served as far as it
// came, and Read then fails.
//
// Start and Wait split the exchange: a started request moves on whenever
// the thread waits for any of its transfers (Wait, SendRequest,
// DriveTransfers), so a thread may keep several requests under way, each on
// its own connection. A request still under way when it is destroyed is
// given up.
class CHttpFile final : public CInternetHandle {
public:
    static constexpr qsizetype kBodyPieceBytes = 10240;
    static constexpr qsizetype kMaxReplyBytes = 256 * 1024 * 1024;

    CHttpFile(CHttpConnection& connection, QByteArray verb, QByteArray path);
    ~CHttpFile() override;

    // Adds header lines ("Name: value", one per element); a later line of the
    // same name replaces an earlier one.
    void AddRequestHeader(const QByteArray& line);
    // Sends the request with body; throws on any failure.
    void SendRequest(const QByteArray& body)
    {
        Start(body);
        Wait();
    }
    // Starts the request and returns; throws when it cannot start.
    void Start(const QByteArray& body);
    // Moves the thread's transfers until this one has ended; throws as
    // SendRequest does when it failed.
    void Wait();
    // Ended: the reply is in or the transfer failed. BodyOut: every byte of
    // the body has been handed to the network (the reply may be awaited).
    bool Ended() const { return m_started && !m_running; }
    bool BodyOut() const { return m_started && m_bodySent == m_body.size(); }

    // The value of a reply header (or the status code as text); throws when
    // the request was not sent or the header is missing.
    QByteArray QueryInfo(HttpQuery query) const;
    // Copies up to size bytes of the reply body; 0 at the end.
    qint64 Read(char* buffer, qint64 size);
    // Reading starts again from the reply's first byte.
    void Rewind() { m_readPos = 0; }

    int StatusCode() const { return m_status; }

private:
    friend class TransferGroup;
    static size_t ReadBody(char* buffer, size_t size, size_t count, void* self);
    static int SeekBody(void* self, long long offset, int origin);
    static int Connected(void* self, char*, char*, int, int);
    static size_t WriteReply(char* data, size_t size, size_t count, void* self);
    static size_t WriteHeader(char* data, size_t size, size_t count, void* self);
    // The transfer group's report that the transfer ended with result.
    void OnEnded(int result);

    CHttpConnection& m_connection;
    QByteArray m_verb;
    QByteArray m_path;
    std::vector<QByteArray> m_headerLines;
    QByteArray m_body;
    qsizetype m_bodySent = 0;
    qsizetype m_bodyNotified = 0; // a body resent on a fresh connection is counted once
    bool m_started = false;
    bool m_running = false;
    TransferGroup* m_group = nullptr; // the starting thread's, while running
    int m_result = 0;                  // the library's result once ended
    QByteArray m_errorText;
    std::unique_ptr<char[]> m_errorBuffer;
    std::unique_ptr<void, void (*)(void*)> m_headerList{nullptr, nullptr};
    bool m_sent = false;
    int m_status = 0;
    std::vector<std::pair<QByteArray, QByteArray>> m_replyHeaders;
    QByteArray m_reply;
    bool m_replyTooLarge = false;
    bool m_replyCut = false; // ended before its announced length: Read fails after the bytes that came
    qsizetype m_readPos = 0;
};

// Moves the calling thread's started requests until enough() holds (asked
// after every step) or none is under way. With a waiter installed the
// waiter is told between slices, and its giving up ends every request of
// the thread as timed out.
void DriveTransfers(const std::function<bool()>& enough);

// An FTP connection: logs in at construction (passive mode) and uploads files
// in binary mode.
class CFtpConnection final : public CInternetConnection {
public:
    CFtpConnection(const CInternetSession& session, QByteArray host, quint16 port, QByteArray user,
                   QByteArray password);

    // Puts the local file at remotePath (relative to the login folder; missing
    // folders are made). Throws on failure.
    void UploadFile(const QString& localPath, const QByteArray& remotePath);

private:
    QByteArray BaseUrl() const;

    QByteArray m_user;
    QByteArray m_password;
};

} // namespace zv
