/*
 * Wraps libcurl in session, connection and request handles whose failures throw
 * CInternetException. An HTTP request's Start prepares the connection's easy handle and adds it to
 * the calling thread's TransferGroup. Wait then drives every transfer in that group until this one
 * ends, and OnEnded records its result, status and error text. The body streams out of memory
 * through ReadBody, while reply bytes and headers collect in memory through WriteReply and
 * WriteHeader. An FTP connection logs in while it is constructed and uploads through Perform,
 * which blocks. If a thread has installed an ITransferWait, both paths run in slices and tell it
 * how long the transfers have run and stalled; it can give them up. Timeouts are global and copied
 * into each transfer.
 */
#include "net/internet_handle.h"

#include <atomic>

#include <QFile>

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <utility>

namespace zv {

namespace {

// Shared by every thread. The testing setter writes it under the mutex, while
// CurrentTransferTimeouts hands out a reference without locking, and callers copy it.
TransferTimeouts g_timeouts;
std::mutex g_timeoutsMutex;

void GlobalInit()
{
    static std::once_flag once;
    // curl_global_init runs once per process, from whichever handle first needs it.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Per thread; null means transfers run without slices.
thread_local ITransferWait* t_transferWait = nullptr;

// Transfers with a waiter run in slices of at most this, the waiter being
// told between them.
constexpr int kWaitSliceMs = 30;

// Tells a waiter how long its transfers have run and how long no byte has
// moved either way.
class WaiterClock {
public:
    explicit WaiterClock(ITransferWait& wait) : m_wait(wait) {}

    // bytes: all the transfers have moved so far. False when the waiter
    // gives them up.
    bool Tick(curl_off_t bytes)
    {
        const Clock::time_point now = Clock::now();
        // Any change in the byte total resets the quiet time. m_lastBytes starts at -1, so the
        // first tick counts as movement even at 0 bytes.
        if (bytes != m_lastBytes) {
            m_lastBytes = bytes;
            m_lastMove = now;
        }
        // A fast transfer goes round many times a slice; the waiter is told
        // once a slice.
        if (now - m_lastTold < std::chrono::milliseconds(kWaitSliceMs))
            return true;
        m_lastTold = now;
        TransferWaitState state;
        // For example, if the transfers started 500 ms ago and the last byte moved 120 ms ago, the
        // state reports elapsed 500 and quiet 120.
        state.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_start);
        state.quiet = std::chrono::duration_cast<std::chrono::milliseconds>(now - m_lastMove);
        return m_wait.Waiting(state);
    }

private:
    using Clock = std::chrono::steady_clock;
    ITransferWait& m_wait;
    const Clock::time_point m_start = Clock::now();
    Clock::time_point m_lastMove = m_start;
    // Starting from m_start means the first report comes only after a full slice.
    Clock::time_point m_lastTold = m_start;
    curl_off_t m_lastBytes = -1;
};

curl_off_t BytesMoved(CURL* easy)
{
    curl_off_t down = 0;
    curl_off_t up = 0;
    // A failed query leaves 0 for that direction.
    curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &down);
    curl_easy_getinfo(easy, CURLINFO_SIZE_UPLOAD_T, &up);
    return down + up;
}

// Both a blocking Perform and each HTTP Start count here.
std::atomic<quint64> g_transfersStarted{0};

// Runs a prepared transfer: with a waiter installed for this thread in
// slices, otherwise in one blocking call.
CURLcode Perform(CURL* easy)
{
    g_transfersStarted.fetch_add(1, std::memory_order_relaxed);
    // The waiter is read once, when the transfer begins.
    ITransferWait* wait = t_transferWait;
    if (!wait)
        return curl_easy_perform(easy);

    // A multi handle holding just this easy handle lets the transfer be polled in slices. The
    // guard cleans it up on every return.
    CURLM* multi = curl_multi_init();
    if (!multi)
        return CURLE_OUT_OF_MEMORY;
    std::unique_ptr<CURLM, decltype(&curl_multi_cleanup)> multiGuard(multi, &curl_multi_cleanup);
    if (curl_multi_add_handle(multi, easy) != CURLM_OK)
        return CURLE_FAILED_INIT;

    WaiterClock clock(*wait);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        // With nothing running, the result comes from this handle's DONE message; without one, it
        // stays CURLE_OK.
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == easy)
                    result = message->data.result;
            break;
        }
        // A waiter that gives up ends the transfer as a timeout.
        if (!clock.Tick(BytesMoved(easy))) {
            result = CURLE_OPERATION_TIMEDOUT;
            break;
        }
        // Sleeps at most one slice, and less when a socket becomes active.
        if (curl_multi_poll(multi, nullptr, 0, kWaitSliceMs, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    // The easy handle must leave the multi handle before the guard cleans the multi handle up.
    curl_multi_remove_handle(multi, easy);
    // Done is told after every sliced transfer, including failed ones.
    wait->Done();
    return result;
}

QByteArray HeaderName(const QByteArray& line)
{
    const qsizetype colon = line.indexOf(':');
    // "Content-Type: x" gives "content-type"; a line without a colon is returned whole, trimmed
    // and lower-cased.
    return (colon < 0 ? line : line.left(colon)).trimmed().toLower();
}

// Feeds a file to an upload in pieces, with one notification per piece.
struct FileFeed {
    QFile* file = nullptr;
    CInternetHandle* owner = nullptr;
    // Records a read error, so the upload fails even when the library's code alone would not show
    // it.
    bool failed = false;
};

size_t ReadFile(char* buffer, size_t size, size_t count, void* data)
{
    auto* feed = static_cast<FileFeed*>(data);
    // Reads at most one body piece per call, even when the library offers more room, so each piece
    // gets one notification.
    const qint64 want = qint64(std::min<size_t>(size * count, size_t(CHttpFile::kBodyPieceBytes)));
    const qint64 got = feed->file->read(buffer, want);
    if (got < 0) {
        feed->failed = true;
        // Aborting makes the library end the upload with an error.
        return CURL_READFUNC_ABORT;
    }
    if (got > 0)
        feed->owner->NotifyCount(kInternetStatusRequestSent, quint32(got));
    return size_t(got);
}

// Whether the library sends requests of this scheme through a proxy set in
// the environment (its own rule: lower-case http_proxy only for http).
bool UsesProxy(const QByteArray& scheme)
{
    const auto set = [](const char* name) {
        const char* value = std::getenv(name);
        // A variable set to empty text counts as unset.
        return value && *value;
    };
    // For example, https with only HTTPS_PROXY set gives true; http with only HTTP_PROXY set gives
    // false unless all_proxy or ALL_PROXY is set.
    if (scheme == "http" && set("http_proxy"))
        return true;
    if (scheme == "https" && (set("https_proxy") || set("HTTPS_PROXY")))
        return true;
    return set("all_proxy") || set("ALL_PROXY");
}

QByteArray PercentPath(const QByteArray& path)
{
    // Keep the separators; escape everything else an URL cannot carry.
    return path.toPercentEncoding("/");
}

} // namespace

// The calling thread's started requests, moved on together by one multi
// handle. The connections they keep alive are their owners' (see
// CHttpConnection), not the group's.
class TransferGroup {
public:
    static TransferGroup& ForThread()
    {
        // Kept under a thread key, not in a thread_local object: one with a
        // destructor would pin the library in memory, and the launcher
        // unloads it to swap in an update.
        static ThreadKey key;
        // The group is created the first time the thread asks for it and stays for the thread's
        // lifetime.
        auto* group = static_cast<TransferGroup*>(pthread_getspecific(key.key));
        if (!group) {
            group = new TransferGroup;
            pthread_setspecific(key.key, group);
        }
        return *group;
    }
    ~TransferGroup()
    {
        // Requests still in the group are detached: their running flag and group pointer are
        // cleared, so their own destructors do not reach the deleted group.
        for (const auto& [easy, file] : m_running) {
            curl_multi_remove_handle(m_multi, easy);
            file->m_running = false;
            file->m_group = nullptr;
        }
        if (m_multi)
            curl_multi_cleanup(m_multi);
    }

    bool Add(CHttpFile* file, CURL* easy)
    {
        // The multi handle is created lazily. A failed add leaves the request out of the group,
        // and the caller ends it at once.
        if (!m_multi)
            m_multi = curl_multi_init();
        if (!m_multi || curl_multi_add_handle(m_multi, easy) != CURLM_OK)
            return false;
        m_running.emplace_back(easy, file);
        return true;
    }
    // Gives up a request still under way (its connection is closed).
    void Remove(CHttpFile* file)
    {
        for (auto it = m_running.begin(); it != m_running.end(); ++it) {
            if (it->second == file) {
                // A request not in the group is ignored.
                curl_multi_remove_handle(m_multi, it->first);
                m_running.erase(it);
                return;
            }
        }
    }
    void Drive(const std::function<bool()>& enough);

private:
    struct ThreadKey {
        pthread_key_t key;
        // The key's destructor deletes a thread's group when that thread exits with a group set.
        ThreadKey() { pthread_key_create(&key, [](void* group) { delete static_cast<TransferGroup*>(group); }); }
        // At unload: the unloading thread's group goes; threads still running
        // keep theirs without a destructor to call.
        ~ThreadKey()
        {
            delete static_cast<TransferGroup*>(pthread_getspecific(key));
            pthread_key_delete(key);
        }
    };

    // Private: only ForThread creates groups, so each thread has at most one.
    TransferGroup() { GlobalInit(); }
    // Hands each ended transfer its result.
    void Collect()
    {
        int left = 0;
        while (CURLMsg* message = curl_multi_info_read(m_multi, &left)) {
            // Messages other than DONE carry no result and are skipped.
            if (message->msg != CURLMSG_DONE)
                continue;
            CURL* easy = message->easy_handle;
            const CURLcode result = message->data.result;
            EndOne(easy, result);
        }
    }
    void EndOne(CURL* easy, CURLcode result)
    {
        for (auto it = m_running.begin(); it != m_running.end(); ++it) {
            if (it->first == easy) {
                CHttpFile* file = it->second;
                // The handle leaves the multi handle and the list before OnEnded, so OnEnded and
                // later starts can reuse the easy handle freely.
                curl_multi_remove_handle(m_multi, easy);
                m_running.erase(it);
                file->OnEnded(int(result));
                return;
            }
        }
    }
    void EndAll(CURLcode result)
    {
        // Each EndOne erases the front entry, so the loop ends with every transfer given the same
        // result.
        while (!m_running.empty())
            EndOne(m_running.front().first, result);
    }

    CURLM* m_multi = nullptr;
    std::vector<std::pair<CURL*, CHttpFile*>> m_running;
};

// Moves all of the thread's transfers, not just the caller's; enough tells when the caller's own
// transfer is done.
void TransferGroup::Drive(const std::function<bool()>& enough)
{
    ITransferWait* wait = t_transferWait;
    std::optional<WaiterClock> clock;
    if (wait)
        clock.emplace(*wait);
    while (!m_running.empty()) {
        int running = 0;
        const CURLMcode code = curl_multi_perform(m_multi, &running);
        // Collecting before checking the code gives transfers that ended in this round their real
        // result.
        Collect();
        if (code != CURLM_OK) {
            EndAll(CURLE_FAILED_INIT);
            break;
        }
        if (enough() || m_running.empty())
            break;
        if (clock) {
            curl_off_t bytes = 0;
            for (const auto& [easy, file] : m_running)
                bytes += BytesMoved(easy);
            // When the waiter gives up, every transfer in the group ends as a timeout.
            if (!clock->Tick(bytes)) {
                EndAll(CURLE_OPERATION_TIMEDOUT);
                break;
            }
            // The waiter may have run what the caller waits for.
            if (enough())
                break;
        }
        // The poll waits one slice when a waiter is installed, otherwise up to a second; socket
        // activity wakes it earlier.
        if (curl_multi_poll(m_multi, nullptr, 0, wait ? kWaitSliceMs : 1000, nullptr) != CURLM_OK) {
            EndAll(CURLE_FAILED_INIT);
            break;
        }
    }
    // Done is told only once the group is empty. A Drive that stops early because the caller is
    // satisfied leaves the waiter untold.
    if (wait && m_running.empty())
        wait->Done();
}

void DriveTransfers(const std::function<bool()>& enough)
{
    TransferGroup::ForThread().Drive(enough);
}

quint64 TransfersStarted()
{
    return g_transfersStarted.load(std::memory_order_relaxed);
}

ITransferWait* SetThreadTransferWait(ITransferWait* wait)
{
    // Returns the previous waiter, so a caller can restore it.
    return std::exchange(t_transferWait, wait);
}

const TransferTimeouts& CurrentTransferTimeouts()
{
    return g_timeouts;
}

void SetTransferTimeoutsForTesting(const TransferTimeouts& timeouts)
{
    std::lock_guard lock(g_timeoutsMutex);
    g_timeouts = timeouts;
}

// An empty response text becomes "Unknown error", so messages built from it are never blank.
CInternetException::CInternetException(const CInternetHandle* h, long error, QByteArray text,
                                       QString msg)
    : handle(h), lastError(error), responseText(text.isEmpty() ? QByteArray("Unknown error") : text),
      message(std::move(msg))
{
}

void CInternetHandle::NotifyCount(quint32 status, quint32 count)
{
    if (m_observer)
        m_observer->OnStatus(*this, status,
                             QByteArrayView(reinterpret_cast<const char*>(&count), sizeof count));
}

void CInternetHandle::Notify(quint32 status)
{
    if (m_observer)
        m_observer->OnStatus(*this, status, {});
}

CInternetSession::CInternetSession(QByteArray userAgent) : m_userAgent(std::move(userAgent))
{
    GlobalInit();
}

CInternetConnection::CInternetConnection(const CInternetSession& session, QByteArray host, quint16 port)
    : m_userAgent(session.UserAgent()), m_host(std::move(host)), m_port(port)
{
    GlobalInit();
    // m_easy may be null; each derived constructor checks it and throws.
    m_easy = curl_easy_init();
}

CInternetConnection::~CInternetConnection()
{
    // The easy handle goes first because it may still use the share.
    if (m_easy)
        curl_easy_cleanup(m_easy);
    if (m_connectionCache)
        curl_share_cleanup(static_cast<CURLSH*>(m_connectionCache));
}

void CInternetConnection::ApplyCommonOptions()
{
    const TransferTimeouts t = CurrentTransferTimeouts();
    // NOSIGNAL keeps the library's timeouts from using signals, which a threaded program cannot
    // rely on.
    curl_easy_setopt(m_easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(m_easy, CURLOPT_USERAGENT, m_userAgent.constData());
    curl_easy_setopt(m_easy, CURLOPT_CONNECTTIMEOUT, t.connectSeconds);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_LIMIT, t.lowSpeedLimit);
    curl_easy_setopt(m_easy, CURLOPT_LOW_SPEED_TIME, t.lowSpeedSeconds);
}

CHttpConnection::CHttpConnection(const CInternetSession& session, QByteArray scheme, QByteArray host,
                                 quint16 port)
    : CInternetConnection(session, std::move(host), port), m_scheme(std::move(scheme))
{
    // Requests run in the thread's transfer group; the connection they keep
    // alive is this owner's, and goes when it goes.
    if (CURLSH* cache = curl_share_init()) {
        curl_share_setopt(cache, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
        m_connectionCache = cache;
    }
    // Throwing here still runs the base destructor, which frees the share and any easy handle.
    if (!m_easy)
        throw CInternetException(this, 0, {},
                                 QStringLiteral("Failed to connect to server (%1:%2)")
                                     .arg(QString::fromLatin1(m_host))
                                     .arg(m_port));
}

std::unique_ptr<CHttpFile> CHttpConnection::OpenRequest(QByteArray verb, QByteArray path)
{
    return std::make_unique<CHttpFile>(*this, std::move(verb), std::move(path));
}

CHttpFile::CHttpFile(CHttpConnection& connection, QByteArray verb, QByteArray path)
    : m_connection(connection), m_verb(std::move(verb)), m_path(std::move(path))
{
}

CHttpFile::~CHttpFile()
{
    // A request dropped while still running is taken out of its group, which closes its
    // connection.
    if (m_running && m_group)
        m_group->Remove(this);
}

void CHttpFile::AddRequestHeader(const QByteArray& line)
{
    const QByteArray name = HeaderName(line);
    std::erase_if(m_headerLines, [&](const QByteArray& l) { return HeaderName(l) == name; });
    m_headerLines.push_back(line);
}

size_t CHttpFile::ReadBody(char* buffer, size_t size, size_t count, void* data)
{
    auto* self = static_cast<CHttpFile*>(data);
    // As many pieces as the library's buffer holds, each with its own
    // notification: one piece per call made the library send 10 kB at a time
    // with a poll before each, and the server wake for every one of them.
    const qsizetype room = qsizetype(size * count);
    qsizetype filled = 0;
    // Fills the library's buffer until it is full or the body is exhausted; returning 0 marks the
    // end of the body.
    while (filled < room) {
        const qsizetype left = self->m_body.size() - self->m_bodySent;
        const qsizetype piece = std::min<qsizetype>({left, kBodyPieceBytes, room - filled});
        if (piece <= 0)
            break;
        std::memcpy(buffer + filled, self->m_body.constData() + self->m_bodySent, size_t(piece));
        self->m_bodySent += piece;
        filled += piece;
        // m_bodyNotified is the highest offset already reported, so bytes resent after a rewind
        // are not reported twice. For example, after sending 300 bytes, seeking to 0 and sending
        // 400, only 100 bytes are reported.
        if (self->m_bodySent > self->m_bodyNotified) {
            self->NotifyCount(kInternetStatusRequestSent, quint32(self->m_bodySent - self->m_bodyNotified));
            self->m_bodyNotified = self->m_bodySent;
        }
    }
    return size_t(filled);
}

int CHttpFile::Connected(void* data, char*, char*, int, int)
{
    // Called after the connection is made and before the request goes out.
    static_cast<CHttpFile*>(data)->Notify(kInternetStatusConnectedToServer);
    return CURL_PREREQFUNC_OK;
}

int CHttpFile::SeekBody(void* data, long long offset, int origin)
{
    // The library rewinds when a kept-alive connection turned out closed.
    auto* self = static_cast<CHttpFile*>(data);
    // Only absolute seeks within the body are accepted.
    if (origin != SEEK_SET || offset < 0 || offset > self->m_body.size())
        return CURL_SEEKFUNC_FAIL;
    self->m_bodySent = qsizetype(offset);
    return CURL_SEEKFUNC_OK;
}

size_t CHttpFile::WriteReply(char* data, size_t size, size_t count, void* p)
{
    auto* self = static_cast<CHttpFile*>(p);
    const size_t n = size * count;
    // Returning less than n makes the library fail the transfer. The flag lets Wait report "reply
    // too large" instead of the library's write error.
    if (self->m_reply.size() + qsizetype(n) > kMaxReplyBytes) {
        self->m_replyTooLarge = true;
        return 0; // aborts the transfer
    }
    self->m_reply.append(data, qsizetype(n));
    self->NotifyCount(kInternetStatusResponseReceived, quint32(n));
    return n;
}

size_t CHttpFile::WriteHeader(char* data, size_t size, size_t count, void* p)
{
    auto* self = static_cast<CHttpFile*>(p);
    const QByteArray line = QByteArray(data, qsizetype(size * count)).trimmed();
    // An empty terminating line, and any line without a name before a colon, adds nothing.
    if (line.startsWith("HTTP/")) {
        // A new response (after an interim one) starts its own header set.
        self->m_replyHeaders.clear();
    } else if (const qsizetype colon = line.indexOf(':'); colon > 0) {
        // Names are lower-cased so QueryInfo can compare them exactly.
        self->m_replyHeaders.emplace_back(line.left(colon).trimmed().toLower(),
                                          line.mid(colon + 1).trimmed());
    }
    return size * count;
}

void CHttpFile::Start(const QByteArray& body)
{
    // All requests of a connection share this one easy handle, so only one can be under way at a
    // time.
    CURL* easy = m_connection.Easy();
    // Resetting every field lets the same CHttpFile be started again; an earlier transfer still
    // under way is removed from its group first.
    if (m_running && m_group)
        m_group->Remove(this);
    m_running = false;
    m_body = body;
    m_bodySent = 0;
    m_bodyNotified = 0;
    m_sent = false;
    m_status = 0;
    m_result = 0;
    m_errorText.clear();
    m_reply.clear();
    m_replyHeaders.clear();
    m_replyTooLarge = false;
    m_replyCut = false;
    m_readPos = 0;

    QByteArray origin = m_connection.Scheme() + "://";
    origin += m_connection.Host().contains(':') ? "[" + m_connection.Host() + "]" : m_connection.Host();
    origin += ":" + QByteArray::number(m_connection.Port());
    // The URL carries only the scheme, host and port; the path goes through
    // CURLOPT_REQUEST_TARGET.
    const QByteArray url = origin + "/";
    // The library would rewrite the path of a URL (dot segments resolved,
    // letters outside ASCII percent-encoded); the request line takes it as
    // given. A proxy wants the whole address there.
    const QByteArray target = UsesProxy(m_connection.Scheme()) ? origin + m_path : m_path;

    curl_slist* headers = nullptr;
    for (const QByteArray& line : m_headerLines)
        headers = curl_slist_append(headers, line.constData());
    // HTTP/1.0 sends no Expect anyway; the empty header makes sure of it.
    headers = curl_slist_append(headers, "Expect:");
    // The list must live as long as the transfer.
    m_headerList = std::unique_ptr<void, void (*)(void*)>(
        headers, [](void* list) { curl_slist_free_all(static_cast<curl_slist*>(list)); });
    // A fresh, empty error buffer for each start, so an old message cannot leak into this result.
    m_errorBuffer = std::make_unique<char[]>(CURL_ERROR_SIZE);
    m_errorBuffer[0] = 0;

    // Clears the options of the previous request, including a HEAD's or an FTP login's, so every
    // option this request needs is set below.
    curl_easy_reset(easy);
    const TransferTimeouts t = CurrentTransferTimeouts();
    if (m_connection.ConnectionCache())
        curl_easy_setopt(easy, CURLOPT_SHARE, m_connection.ConnectionCache());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, m_connection.UserAgent().constData());
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, t.connectSeconds);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, t.lowSpeedLimit);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, t.lowSpeedSeconds);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, m_errorBuffer.get());
    curl_easy_setopt(easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(easy, CURLOPT_REQUEST_TARGET, target.constData());
    curl_easy_setopt(easy, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_0));
    // Any other protocol is refused.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    if (m_verb == "POST") {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        // The declared size goes out as Content-Length. ReadBody streams the body, and SeekBody
        // lets the library send it again from an earlier offset.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
        curl_easy_setopt(easy, CURLOPT_READFUNCTION, &CHttpFile::ReadBody);
        curl_easy_setopt(easy, CURLOPT_READDATA, this);
        curl_easy_setopt(easy, CURLOPT_SEEKFUNCTION, &CHttpFile::SeekBody);
        curl_easy_setopt(easy, CURLOPT_SEEKDATA, this);
    } else if (m_verb == "HEAD") {
        // A reply to HEAD has no body, whatever its Content-Length says.
        curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else {
        // Any other verb is sent as given, with no body.
        curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, m_verb.constData());
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CHttpFile::WriteReply);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CHttpFile::WriteHeader);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_PREREQFUNCTION, &CHttpFile::Connected);
    curl_easy_setopt(easy, CURLOPT_PREREQDATA, this);

    Notify(kInternetStatusSendingRequest);
    // Counted even when adding to the group fails below.
    g_transfersStarted.fetch_add(1, std::memory_order_relaxed);
    m_started = true;
    TransferGroup& group = TransferGroup::ForThread();
    if (!group.Add(this, easy)) {
        // OnEnded records the failure at once, and Wait then throws it.
        OnEnded(int(CURLE_FAILED_INIT));
        return;
    }
    m_group = &group;
    m_running = true;
}

void CHttpFile::OnEnded(int result)
{
    CURL* easy = m_connection.Easy();
    m_running = false;
    m_group = nullptr;
    m_result = result;
    // The options that point at the header list and the error buffer are cleared before those are
    // freed.
    if (m_verb == "HEAD")
        curl_easy_setopt(easy, CURLOPT_NOBODY, 0L); // the handle serves later requests
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    long status = 0;
    // 0 when no response status arrived.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    m_status = int(status);
    // The message is copied out before the buffer is released or reused.
    if (m_errorBuffer && m_errorBuffer[0])
        m_errorText = QByteArray(m_errorBuffer.get());
    m_headerList.reset();
}

void CHttpFile::Wait()
{
    // Covers a request that was never started.
    if (!m_started)
        throw CInternetException(this, 0, {}, QStringLiteral("Failed to send http request"));
    if (m_running)
        DriveTransfers([this] { return !m_running; });
    if (m_running && m_group) {
        // Nothing moves it any more: given up.
        m_group->Remove(this);
        OnEnded(int(CURLE_OPERATION_TIMEDOUT));
    }
    const CURLcode rc = CURLcode(m_result);
    // A truncated reply that still brought a status counts as sent. Read serves the bytes that
    // came and throws once they run out.
    if (rc == CURLE_PARTIAL_FILE && m_status != 0) {
        // The reply ended before its announced length: what came is kept,
        // for the caller's log; reading it fails at its end.
        m_replyCut = true;
        m_sent = true;
        return;
    }
    if (rc != CURLE_OK) {
        // The library's own message is preferred over the generic text for the code; an oversized
        // reply overrides both.
        QByteArray text = !m_errorText.isEmpty() ? m_errorText : QByteArray(curl_easy_strerror(rc));
        if (m_replyTooLarge)
            text = "reply too large";
        m_reply.clear();
        CInternetException e(this, long(rc), text, QStringLiteral("Failed to send http request"));
        // Carries the HTTP status, or 0 when none arrived.
        e.extendedError = m_status;
        throw e;
    }
    m_sent = true;
    Notify(kInternetStatusRequestComplete);
}

QByteArray CHttpFile::QueryInfo(HttpQuery query) const
{
    const auto fail = [&] {
        return CInternetException(this, 0, {},
                                  QStringLiteral("Failed to query http info (%1)").arg(unsigned(query)));
    };
    // Only a completed request can be queried.
    if (!m_sent)
        throw fail();
    QByteArray name;
    switch (query) {
    case HttpQuery::StatusCode:
        // The status comes back as decimal text, such as "200".
        return QByteArray::number(m_status);
    case HttpQuery::ContentType:
        name = "content-type";
        break;
    case HttpQuery::ContentDisposition:
        name = "content-disposition";
        break;
    }
    // Names were stored lower-cased. The first match wins, and a missing header throws.
    for (const auto& [n, v] : m_replyHeaders)
        if (n == name)
            return v;
    throw fail();
}

qint64 CHttpFile::Read(char* buffer, qint64 size)
{
    if (!m_sent)
        throw CInternetException(this, 0, {},
                                 QStringLiteral("Failed to read from network (%1 bytes)").arg(size));
    // Serves the in-memory reply from m_readPos onward; 0 marks the end.
    const qint64 n = std::min<qint64>(size, m_reply.size() - m_readPos);
    // A cut reply throws at its end, instead of returning 0, so the reader can tell it is
    // incomplete.
    if (n <= 0 && m_replyCut)
        throw CInternetException(this, long(CURLE_PARTIAL_FILE), {},
                                 QStringLiteral("Failed to read from network (%1 bytes)").arg(size));
    if (n <= 0)
        return 0;
    std::memcpy(buffer, m_reply.constData() + m_readPos, size_t(n));
    m_readPos += n;
    return n;
}

CFtpConnection::CFtpConnection(const CInternetSession& session, QByteArray host, quint16 port,
                               QByteArray user, QByteArray password)
    : CInternetConnection(session, std::move(host), port), m_user(std::move(user)),
      m_password(std::move(password))
{
    const auto fail = [&](long code, const QByteArray& text) {
        return CInternetException(this, code, text,
                                  QStringLiteral("Failed to connect to server (%1:%2)")
                                      .arg(QString::fromLatin1(m_host))
                                      .arg(m_port));
    };
    if (!m_easy)
        throw fail(0, {});
    // Log in now, as the connection is made, so that a wrong server or
    // password shows here and not at the first upload.
    char errorText[CURL_ERROR_SIZE] = {};
    ApplyCommonOptions();
    const QByteArray url = BaseUrl();
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(m_easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_easy, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_easy, CURLOPT_PASSWORD, m_password.constData());
    // NOBODY on the base URL logs in and transfers nothing.
    curl_easy_setopt(m_easy, CURLOPT_NOBODY, 1L);
    const CURLcode rc = Perform(m_easy);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, nullptr);
    if (rc != CURLE_OK)
        throw fail(long(rc), QByteArray(errorText));
}

QByteArray CFtpConnection::BaseUrl() const
{
    // IPv6 hosts are bracketed, as in the HTTP origin.
    QByteArray host = m_host.contains(':') ? "[" + m_host + "]" : m_host;
    return "ftp://" + host + ":" + QByteArray::number(m_port) + "/";
}

void CFtpConnection::UploadFile(const QString& localPath, const QByteArray& remotePath)
{
    const auto fail = [&](long code, const QByteArray& text) {
        return CInternetException(this, code, text,
                                  QStringLiteral("Failed to upload file (%1 -> %2)")
                                      .arg(localPath, QString::fromLatin1(remotePath)));
    };
    QFile file(localPath);
    // The message carries Qt's reason for the failed open.
    if (!file.open(QIODevice::ReadOnly))
        throw fail(0, file.errorString().toUtf8());
    FileFeed feed{&file, this};
    char errorText[CURL_ERROR_SIZE] = {};
    QByteArray remote = remotePath;
    while (remote.startsWith('/'))
        remote.remove(0, 1);
    const QByteArray url = BaseUrl() + PercentPath(remote);

    // Clears the login's NOBODY and other leftover options, so the common options and credentials
    // are set again below.
    curl_easy_reset(m_easy);
    ApplyCommonOptions();
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(m_easy, CURLOPT_URL, url.constData());
    curl_easy_setopt(m_easy, CURLOPT_USERNAME, m_user.constData());
    curl_easy_setopt(m_easy, CURLOPT_PASSWORD, m_password.constData());
    curl_easy_setopt(m_easy, CURLOPT_UPLOAD, 1L);
    // The size is taken when the upload starts, so the library knows in advance how many bytes to
    // send.
    curl_easy_setopt(m_easy, CURLOPT_INFILESIZE_LARGE, curl_off_t(file.size()));
    curl_easy_setopt(m_easy, CURLOPT_READFUNCTION, &ReadFile);
    curl_easy_setopt(m_easy, CURLOPT_READDATA, &feed);
    curl_easy_setopt(m_easy, CURLOPT_FTP_CREATE_MISSING_DIRS, long(CURLFTP_CREATE_DIR));
    // Binary transfer, so the bytes arrive unchanged.
    curl_easy_setopt(m_easy, CURLOPT_TRANSFERTEXT, 0L);
    const CURLcode rc = Perform(m_easy);
    curl_easy_setopt(m_easy, CURLOPT_ERRORBUFFER, nullptr);
    // A local read error fails the upload even though the library's code may say otherwise; the
    // message carries the library's text.
    if (rc != CURLE_OK || feed.failed)
        throw fail(long(rc), QByteArray(errorText));
}

} // namespace zv
