#pragma once

#include "net/server_connector_base.h"
#include "records/order_info.h"

#include <QFile>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class CFtpConnection;
class CInternetSession;
class CInternetStatusCallback;
class IUploadProgress;
class TPriceList;

// The full connector: the client version, the program update commands and
// (with the order logic) the order commands.
class TServerConnector : public TServerConnectorBase {
public:
    TServerConnector();
    ~TServerConnector() override;

    // The build identifier, "-" and the build number; computed once.
    QString GetClientVersion() override;
    int GetPartnerId() override;

    // True when the server offers an update; packets takes the reply's count
    // (unchanged without a "packets" element). Logs every other answer.
    bool IsUpdateAvaliable(int& packets);
    // Asks for packets + 1 packets and appends the file replies into one file
    // in the program folder, named as served with ".download" added (never
    // one of the program's own files). True when at least one was saved;
    // path names it.
    bool CheckForUpdate(int packets, QString& path);
    // Downloads the imaging module into the program folder, named likewise.
    bool DownloadGDIPlus(QString& path);

    // Order transmission. One connector serves a whole order: the FTP
    // connection is made on the first upload and kept for its life.

    // Opens the order on the server with its header and one entry per photo
    // and format with a quantity; all fields travel packed. On success
    // order.order_id holds the server's number; saving the sent order is the
    // caller's. False (and logged, no request) when an entry's format lies
    // outside the price list.
    virtual bool BeginNewOrder(_OrderInfo& order, const QList<TPrintLine>& lines, const QString& promoCode,
                               const TPriceList& prices);
    // Sends one prepared file: skipped (true) when the server no longer
    // expects it; whole (by FTP when configured, else HTTP), then in parts
    // of POST_PART_SIZE kilobytes when that is set (a negative size skips
    // the whole-file attempt; the size is asked once per connector). A refused part is sent again, at most
    // kPartAttempts tries with the retry wait's growing pause between them
    // (1, 2, 4 s), until it is accepted, the tries are spent or the dialog
    // reports a cancel. dialog may be null.
    bool SendOrderFile(const QString& login, const QString& password, int order, const QString& name,
                       const QString& path, IUploadProgress* dialog);
    static constexpr int kPartAttempts = 4;
    // The file the caller sends after the next SendOrderFile's (empty name:
    // none). Once an upload's body is out and while its reply is awaited,
    // the next request may go ahead on a second connection: the file's next
    // part, or the next file's status and, when it goes whole over HTTP,
    // the file itself. A later command with the very same fields takes that
    // request's reply. No upload goes ahead before an upload was accepted or
    // after a refusal, and nothing once the progress reports a cancel.
    void SetNextFile(const QString& name, const QString& path);
    // The pause between tries of a part, in seconds; false ends the tries
    // (the user cancelled). Empty: the event pump's wait.
    void SetRetryWait(std::function<bool(int seconds)> wait) { m_retryWait = std::move(wait); }
    // status: the server's word for the file ("toupload": still expected).
    // False at once for order 0.
    bool GetFileStatus(int order, const QString& name, QString& status);
    bool CancelNewOrder(const QString& login, const QString& password, int order);

    // The observer of the HTTP client and of the FTP connection made from
    // now on (not owned, may be null).
    void SetStatusObserver(CInternetStatusCallback* observer);

    // The plain file name of a Content-Disposition header, or nothing when
    // the header names no usable file: the first 10 characters are dropped,
    // the name follows the first "filename=", quotation marks stay, and any
    // folder part (or "." / "..") is refused so the file stays in the
    // program folder.
    static std::optional<QString> ServedFileName(const QByteArray& disposition);

protected:
    // One request of SendOrderFile: the whole file at path (part and parts
    // 0), or bytes, part `part` of `parts` of that file.
    virtual bool SendPartOrderFile(const QString& login, const QString& password, int order, const QString& name,
                                   const QString& path, IUploadProgress* dialog, int part, int parts,
                                   const QByteArray& bytes);

    QString m_clientVersion;
    bool m_ftpPending = true;
    std::unique_ptr<CInternetSession> m_ftpSession;
    std::unique_ptr<CFtpConnection> m_ftpConnection;
    QString m_ftpDirectory;

private:
    // Sets up FTP when it is pending; clears the pending flag either way.
    void ConnectFtp();
    // A file's parts, read from it one at a time when sent. Nothing is
    // copied to disk: a folder of parts would be shared by every sender of
    // a file of that name, and a dispatch clearing its temporary folder
    // would take parts from under a send in the background.
    struct TParts {
        QString path;
        qint64 size = 0; // the file's length when it was cut
        qint64 partSize = 0;
        // A length that is a multiple of the part size ends with an empty
        // part, as the server expects for such files.
        int count = 0;
        // Part j's bytes; none when the file cannot be read or no longer has
        // the length it was cut at.
        std::optional<QByteArray> Read(int j) const;
    };
    static std::optional<TParts> CutParts(const QString& path, qint64 partSize);
    // The next file, cut while its first part went ahead.
    std::optional<TParts> m_cutAhead;
    // Sends path in parts; see SendOrderFile.
    bool SendInParts(const QString& login, const QString& password, int order, const QString& name,
                     const QString& path, IUploadProgress* dialog, qint64 partSize);

    CInternetStatusCallback* m_statusObserver = nullptr;
    std::function<bool(int seconds)> m_retryWait;
    std::optional<qint64> m_partSize; // bytes, as the server said it

    // Requests gone ahead.
    struct TAhead {
        Fields fields;
        std::unique_ptr<THttpClient> client; // its request under way or ended
        bool upload = false;
        QString name; // the file's name on the server; empty: a setting
    };
    Fields StatusFields(int order, const QString& name);
    Fields UploadFields(const QString& login, const QString& password, int order, const QString& name,
                        const QString& path, int part, int parts, bool byFtp, const QByteArray& bytes = {});
    bool Exchange() override;
    // Starts what may go ahead of the upload whose reply is awaited.
    void StepAhead();
    void StartAhead(Fields fields, bool upload, const QString& name);
    // Waits until every request gone ahead has ended.
    void FinishAhead();
    std::vector<TAhead> m_ahead;
    // Clients whose connections are free for the next request to go ahead.
    std::vector<std::unique_ptr<THttpClient>> m_spareClients;
    std::optional<Fields> m_nextPart; // of the file being sent in parts
    QString m_nextName;
    QString m_nextPath;
    bool m_nextStatusAsked = false;
    bool m_nextUploadStarted = false;
    struct {
        QString login, password, name;
        int order = 0;
        IUploadProgress* dialog = nullptr;
    } m_sending; // the SendOrderFile under way
    bool m_uploading = false;    // the command under way is an upload
    bool m_aheadAllowed = false; // the last upload judged was accepted

    // True when the latest reply's Content-Type is exactly "application/exe".
    bool IsFileReply() const;
    // Appends the latest reply's body to file; the window's events run between
    // pieces (the event pump).
    bool CopyBody(QFile& file);
};

// The currency name shown after every amount: the server's CURRENCY_NAME,
// asked for once per run; "PLN" when the request fails. An empty value is
// asked for again at the next call. GUI thread only.
QString GetCurrencyName();
// Forgets the cached name (tests).
void ResetCurrencyNameForTesting();

} // namespace zv
