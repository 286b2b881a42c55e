#pragma once

// Sending an order: checks, wizard, account, preparation of the files,
// opening the order, uploads with retries and cancel, the final message,
// payment and clean-up. Dialogs come from the dialog factory and the
// windows follow the document's events, so the whole run is tested without
// a display.

#include "order/payment.h"
#include "records/client_info.h"
#include "records/order_info.h"

#include <QString>

#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zv {

class ISendingOrderDlg;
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

// What happened in the last run, for the caller and the tests.
enum class DispatchOutcome { NotStarted, Stopped, OpenFailed, Sent, Cancelled };

// One SendOrder run. Window thread only.
class TOrderDispatch {
public:
    static constexpr int kAttempts = 4;
    static constexpr int kRetryWaitSeconds = 10;

    TOrderDispatch(TZelvioDoc& doc, _DispatchSeams seams);

    // number 0 sends the document's order as a new order; another number
    // sends the files that order on the server still lacks. Everything is
    // reported to the user.
    DispatchOutcome SendOrder(int number);

    // The run's order header and client record (after the run: as sent).
    const _OrderInfo& order() const { return m_order; }
    const _ClientInfo& client() const { return m_client; }

private:
    bool Prepare(TServerConnector& connector, ISendingOrderDlg& progress, int number, const QString& temp);
    void Close(TServerConnector& connector, std::unique_ptr<ISendingOrderDlg> progress);
    void Wait(int seconds);

    TZelvioDoc& m_doc;
    _DispatchSeams m_seams;
    _OrderInfo m_order;
    _ClientInfo m_client;
    QStringList m_temporaryFiles;
};

} // namespace zv
