#pragma once

// Sending an order: checks, wizard, account, preparation of the files,
// opening the order, uploads with retries and cancel, the final message,
// payment and clean-up. Dialogs come from the dialog factory and the
// windows follow the document's events, so the whole run is tested without
// a display.

#include "order/payment.h"
#include "records/client_info.h"
#include "records/order_info.h"

#include <QSet>
#include <QString>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class ISendingOrderDlg;
class IUploadProgress;
class TSendQueue;
struct TQueuedFile;
class TServerConnector;
class TThumbData;
class TZelvioDoc;
struct _OrderTotals;

// The order wizard (summary and client data pages), run modally.
class IOrderWizard {
public:
    static constexpr int kFinished = 12325;
    virtual ~IOrderWizard() = default;
    // The modal result; kFinished when the user finished it.
    virtual int Run(TZelvioDoc& doc, _OrderInfo& order, _ClientInfo& client) = 0;
};

// The browser dialog and the browser host style.
class IPaymentBrowser {
public:
    virtual ~IPaymentBrowser() = default;
    // Back to the normal style (scroll bars) before a page is shown.
    virtual void SetNormalStyle() = 0;
    // Opens address modally; with formData it is posted there as a form.
    virtual void Show(const QString& address, const QString& formData, const QString& title) = 0;
};

// What the run needs besides its dialogs (the dialog factory makes those: a
// missing wizard counts as cancelled, a missing progress window ends the run
// at once, a missing browser shows no payment page).
struct _DispatchSeams {
    // Waits between upload attempts, in seconds; the event pump's wait when empty.
    std::function<void(int seconds)> wait;
    // The payment services; the installation's (zelvio.ini) when empty.
    std::optional<_PaymentConfig> payment;
    // The connector of the run; a plain TServerConnector when empty.
    std::function<std::unique_ptr<TServerConnector>()> makeConnector;
};

// What happened in the last run, for the caller and the tests. Sent only
// when the server confirmed every file of the order; Incomplete when the
// order has its number but not every file reached the server (the order
// stays, in the window and as its sent-order file, to be finished later).
// Queued: the customer sent the order to the background, where the send
// queue finishes it.
enum class DispatchOutcome { NotStarted, Stopped, OpenFailed, Sent, Incomplete, Cancelled, Queued };

// The final message of a sent order: the server's configured finish text
// (a format for the number), or the program's own.
QString FinishText(const QString& configured, int number);

// An order the queue ended while it was in the background: the message the
// customer gets (as a notification), and what its payment page needs.
struct TBackgroundEnd {
    int number = 0;
    bool sent = false;
    QString message;
    _OrderInfo order;
    _ClientInfo client;
    // The order has a payment page to open.
    bool HasPayment() const { return sent && !order.payment_extengine.isEmpty(); }
};
// Takes the ended order out of the queue; nothing when it is not there
// (its sending window took it). Window thread.
std::optional<TBackgroundEnd> TakeBackgroundEnd(TSendQueue& queue, int number);
// Opens the payment page of an order sent in the background.
void StartBackgroundPayment(const TBackgroundEnd& end, const _DispatchSeams& seams = {});

// One SendOrder run. Window thread only.
class TOrderDispatch {
public:
    TOrderDispatch(TZelvioDoc& doc, _DispatchSeams seams);

    // number 0 sends the document's order as a new order; another number
    // sends the files that order on the server still lacks. Everything is
    // reported to the user.
    DispatchOutcome SendOrder(int number);

    // The run's order header and client record (after the run: as sent).
    const _OrderInfo& order() const { return m_order; }
    const _ClientInfo& client() const { return m_client; }

private:
    enum class UploadEnd { Complete, Incomplete, Cancelled, CancelRefused, Background };

    // The steps of SendOrder, in their order.
    // Photos whose files were deleted, changed or no longer decode since
    // they were added are named; the customer sends without them or stops
    // (false: nothing is sent).
    bool CheckPhotos();
    // New order only: client record, limits, wizard, account. False: the
    // run ends before anything is sent (NotStarted).
    bool SetUpNewOrder(TServerConnector& connector, std::unique_ptr<IPaymentBrowser>& browser);
    // The client record afresh and the order header's account fields.
    bool FetchClient(TServerConnector& connector);
    void Prepare(TServerConnector& connector, ISendingOrderDlg& progress, int number, const QString& temp);
    // The order's number: the given one, or a new order opened on the
    // server (0 when it could not be opened).
    // ordersBefore: the account's open orders before a new one was asked for.
    int OpenOrder(TServerConnector& connector, int number, std::optional<QSet<int>>& ordersBefore);
    // Withdraws the orders opened since ordersBefore whose number never
    // reached the program (a lost or unusable reply): no ghost order stays.
    void WithdrawUnknownOrders(TServerConnector& connector, const std::optional<QSet<int>>& ordersBefore);
    // The end of a run whose order was not opened: cancelled before, or the
    // server would not open it (the photos back to their own files).
    DispatchOutcome EndUnopened(bool cancelled, int number);
    // Offline: the photos are prepared and the order joins the send queue,
    // to be opened and sent when the server answers.
    DispatchOutcome SendLater(TServerConnector& connector);
    // The prepared files of the order, for the queue.
    QList<TQueuedFile> QueuedFiles() const;
    // The send queue uploads the files (with their tries); the window
    // shows it until the order ends or goes to the background.
    UploadEnd UploadPhotos(ISendingOrderDlg& progress, int orderNumber);
    DispatchOutcome Finish(TServerConnector& connector, UploadEnd end, int orderNumber, int number,
                           std::unique_ptr<IPaymentBrowser>& browser);
    void Close(TServerConnector& connector, std::unique_ptr<ISendingOrderDlg> progress);

    TZelvioDoc& m_doc;
    _DispatchSeams m_seams;
    _OrderInfo m_order;
    _ClientInfo m_client;
    QStringList m_temporaryFiles;
    QString m_finishText; // the server's, as the queue found it
};

} // namespace zv
