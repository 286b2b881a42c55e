#include "order/dispatch.h"

#include "base/event_pump.h"
#include "base/file_operations.h"
#include "base/installation_config.h"
#include "base/message_box.h"
#include "base/program_folder.h"
#include "base/string_table.h"
#include "net/internet_handle.h"
#include "net/server_connector.h"
#include "order/dialog_factory.h"
#include "order/incomplete_orders.h"
#include "order/order_limits.h"
#include "order/print_file_pool.h"
#include "order/offline_order.h"
#include "order/send_queue.h"
#include "order/photo_check.h"
#include "order/sending_order_dlg.h"
#include "order/upload_names.h"
#include "order/zelvio_doc.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QtDebug>

#include <algorithm>
#include <chrono>
#include <memory>
#include <numeric>

namespace zv {

namespace {

constexpr int kClientFetches = 5;

// The messages of a run (string table).
constexpr int kSendError = 32797;       // the order could not be sent (account, opening)
constexpr int kCancelled = 32798;       // the order was withdrawn
constexpr int kPreparingStatus = 32806;
constexpr int kUploadingStatus = 32807;
constexpr int kQueueWaitingStatus = 32908; // queued behind orders sent in the background
constexpr int kSent = 32862;            // the final message, with the order number
constexpr int kIncomplete = 32900;      // not every file reached the server, with the number
constexpr int kCancelRefused = 32901;   // the withdrawal was refused, with the number
constexpr int kChangedPhotos = 32903;   // photos changed since they were added: send without them?
constexpr int kSentLater = 32912;       // the order waits for the server in the queue

// While it lives, the window thread's transfers run in slices that keep the
// progress window alive, and "Anuluj" gives up the request in flight.
class TCancelWaitScope final : public ITransferWait {
public:
    explicit TCancelWaitScope(const IUploadProgress& progress)
        : m_progress(progress), m_previous(SetThreadTransferWait(this))
    {
    }
    ~TCancelWaitScope() override { End(); }
    TCancelWaitScope(const TCancelWaitScope&) = delete;
    TCancelWaitScope& operator=(const TCancelWaitScope&) = delete;

    // Transfers from here on (the withdrawal, the closing) run to their end.
    void End()
    {
        if (m_active)
            SetThreadTransferWait(m_previous);
        m_active = false;
    }

    // The progress window's own waiter (if it has one) keeps painting and
    // moving the bar; this one adds the give-up of any request on a cancel.
    bool Waiting(const TransferWaitState& state) override
    {
        if (m_progress.IsCancelled())
            return false;
        if (m_pumping == 0) {
            ++m_pumping;
            if (m_previous)
                m_previous->Waiting(state);
            else
                PumpEvents();
            --m_pumping;
        }
        return !m_progress.IsCancelled();
    }
    void Done() override
    {
        if (m_previous)
            m_previous->Done();
    }

private:
    const IUploadProgress& m_progress;
    ITransferWait* m_previous = nullptr;
    bool m_active = true;
    int m_pumping = 0;
};

qint64 FileSize(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() ? info.size() : 0;
}

bool InFolder(const QString& path, const QString& folder)
{
    const QString dir = QDir::cleanPath(QFileInfo(path).absolutePath());
    return dir == QDir::cleanPath(folder);
}

} // namespace

QString FinishText(const QString& configured, int number)
{
    // The server's text is a format for the order number only: its
    // placeholders are filled like the string table's.
    const QStringList numberText{QString::number(number)};
    return configured.isEmpty() ? LoadString(kSent, numberText) : FillPlaceholders(configured, numberText);
}

std::optional<TBackgroundEnd> TakeBackgroundEnd(TSendQueue& queue, int number)
{
    const std::optional<TQueuedOrderView> view = queue.Order(number);
    TBackgroundEnd end;
    if (!view || view->shown || !queue.TakeEnded(number, &end.order, &end.client))
        return std::nullopt;
    end.number = number;
    end.sent = view->state == QueueState::Sent;
    const QStringList numberText{QString::number(number)};
    switch (view->state) {
    case QueueState::Sent:
        end.message = FinishText(view->finishText, number);
        break;
    case QueueState::Cancelled:
        end.message = LoadString(kCancelled);
        break;
    case QueueState::CancelRefused:
        end.message = LoadString(kCancelRefused, numberText);
        break;
    default:
        end.message = LoadString(kIncomplete, numberText);
        break;
    }
    return end;
}

void StartBackgroundPayment(const TBackgroundEnd& end, const _DispatchSeams& seams)
{
    if (!end.HasPayment())
        return;
    IDialogFactory* dialogs = DialogFactory();
    const std::unique_ptr<IPaymentBrowser> browser = dialogs ? dialogs->MakePaymentBrowser() : nullptr;
    const std::unique_ptr<TServerConnector> connector =
        seams.makeConnector ? seams.makeConnector() : std::make_unique<TServerConnector>();
    StartPayment(end.order, end.client, *connector, connector->GetClientVersion(),
                 seams.payment.value_or(InstallationConfig().payment), browser.get());
}

TOrderDispatch::TOrderDispatch(TZelvioDoc& doc, _DispatchSeams seams) : m_doc(doc), m_seams(std::move(seams)) {}

DispatchOutcome TOrderDispatch::SendOrder(int number)
{
    m_order = _OrderInfo{};
    m_client = _ClientInfo{};
    m_temporaryFiles.clear();
    std::unique_ptr<TServerConnector> ownConnector =
        m_seams.makeConnector ? m_seams.makeConnector() : std::make_unique<TServerConnector>();
    TServerConnector& connector = *ownConnector;
    IDialogFactory* dialogs = DialogFactory();
    // Made for the style switch before the wizard and kept for the payment page.
    std::unique_ptr<IPaymentBrowser> browser;

    // A new order stays on disk from here until it has its number (then it
    // is its sent-order file) or did not go out (then it is still in memory):
    // a crash meanwhile leaves it to be offered at the next start.
    struct SendingCopy {
        TZelvioDoc& doc;
        bool pending;
        ~SendingCopy()
        {
            if (pending)
                doc.DropSendingOrder();
        }
    } sendingCopy{m_doc, number == 0};
    if (!CheckPhotos())
        return DispatchOutcome::NotStarted;
    if (number == 0) {
        m_doc.SaveSendingOrder(false);
        if (!SetUpNewOrder(connector, browser))
            return DispatchOutcome::NotStarted;
        if (m_doc.Offline())
            return SendLater(connector);
    }
    if (!FetchClient(connector)) {
        ShowMessage(LoadString(kSendError), MsgIcon::Warning);
        return DispatchOutcome::Stopped;
    }

    std::unique_ptr<ISendingOrderDlg> progress = dialogs ? dialogs->MakeSendingProgress() : nullptr;
    if (!progress)
        return DispatchOutcome::Stopped;
    m_doc.SetMainWindowVisible(false);
    progress->Show();
    // From here "Anuluj" gives up the request in flight.
    TCancelWaitScope cancelScope(*progress);

    const QString temp = GetWorkFolder() + QStringLiteral("__temp__");
    Prepare(connector, *progress, number, temp);

    // An order is not opened for a user who cancelled while the photos were prepared.
    std::optional<QSet<int>> ordersBefore;
    const int orderNumber = progress->IsCancelled() ? 0 : OpenOrder(connector, number, ordersBefore);
    DispatchOutcome outcome;
    if (orderNumber == 0) {
        cancelScope.End();
        WithdrawUnknownOrders(connector, ordersBefore);
        TFileOperations().DeleteTree(temp);
        outcome = EndUnopened(progress->IsCancelled(), number);
    } else {
        const UploadEnd end = UploadPhotos(*progress, orderNumber);
        cancelScope.End();
        TFileOperations().DeleteTree(temp);
        outcome = Finish(connector, end, orderNumber, number, browser);
    }
    Close(connector, std::move(progress));
    return outcome;
}

DispatchOutcome TOrderDispatch::EndUnopened(bool cancelled, int number)
{
    m_doc.RestorePreparedPhotos();
    if (cancelled && number != 0) {
        // Missing files were to be sent: the order stays as it was, incomplete.
        ShowMessage(LoadString(kIncomplete, {QString::number(number)}), MsgIcon::Warning);
        return DispatchOutcome::Incomplete;
    }
    if (cancelled) {
        ShowMessage(LoadString(kCancelled), MsgIcon::None);
        return DispatchOutcome::Cancelled;
    }
    ShowMessage(LoadString(kSendError), MsgIcon::Warning);
    return DispatchOutcome::OpenFailed;
}

bool TOrderDispatch::CheckPhotos()
{
    TThumbsArray& photos = m_doc.photos();
    const QList<int> changed = ChangedPhotos(photos);
    if (changed.isEmpty())
        return true;
    QString names;
    for (const int i : changed)
        names += photos.GetAt(i)->Path + QLatin1Char('\n');
    if (ShowMessage(LoadString(kChangedPhotos, {names}), MsgIcon::Warning, MsgButtons::YesNo) != MsgResult::Yes)
        return false;
    for (auto it = changed.crbegin(); it != changed.crend(); ++it)
        m_doc.RemovePhoto(*it);
    return photos.GetSize() > 0;
}

bool TOrderDispatch::SetUpNewOrder(TServerConnector& connector, std::unique_ptr<IPaymentBrowser>& browser)
{
    TThumbsArray& photos = m_doc.photos();
    IDialogFactory* dialogs = DialogFactory();
    if (m_doc.Login().isEmpty()) {
        m_client.punkty = connector.ConfigValue("CLIENT_START_POINTS").ToInt();
    } else if (m_doc.Offline()) {
        m_client = m_doc.ClientInfo();
    } else {
        // A fresh account may not be filled in yet on the server's side.
        for (int i = 0; i < kClientFetches; ++i) {
            connector.GetClientInfo(m_doc.Login(), m_doc.Password(), m_client);
            if (!m_client.email.isEmpty() || !m_client.nazwisko.isEmpty())
                break;
        }
    }

    const _OrderLimitsContext limits{
        [&] { return connector.ConfigValue("MINIMAL_ORDER_PRICE").text; },
        [&] { return double(m_doc.ComputeTotals(false).price); },
        [] { return GetCurrencyName(); },
    };
    if (!CheckOrderLimits(photos, m_doc.priceList(), OrderLimitsRules::All, limits))
        return false;

    m_order.correctcolors = connector.ConfigValue("ON_CORRECT_COLORS_OPTION").IsOn();
    if (m_doc.LabId() != 0)
        m_order.lab_id = m_doc.LabId();
    browser = dialogs ? dialogs->MakePaymentBrowser() : nullptr;
    if (browser)
        browser->SetNormalStyle();
    int result = 0;
    if (const auto wizard = dialogs ? dialogs->MakeOrderWizard() : nullptr)
        result = wizard->Run(m_doc, m_order, m_client);
    for (int i = photos.GetSize() - 1; i >= 0; --i)
        if (photos.GetAt(i)->GetFirstFormatPosition() == 0)
            m_doc.RemovePhoto(i);
    if (result != IOrderWizard::kFinished)
        return false;
    // As the wizard left it.
    m_doc.SaveSendingOrder(true);

    // The account waits for the server with the order.
    if (m_doc.Offline())
        return true;
    if (m_doc.Login().isEmpty()) {
        m_client.partner_id = 0;
        connector.CreateNewClient(m_client);
        m_doc.SetAccount(m_client.login, m_client.password);
    } else {
        connector.UpdateClientInfo(m_doc.Password(), m_client);
    }
    return true;
}

bool TOrderDispatch::FetchClient(TServerConnector& connector)
{
    if (!connector.GetClientInfo(m_doc.Login(), m_doc.Password(), m_client))
        return false;
    m_order.clientId = int(m_client.id);
    m_order.login = m_doc.Login();
    m_order.password = m_doc.Password();
    m_order.price = m_doc.ComputeTotals(false).price;
    return true;
}

int TOrderDispatch::OpenOrder(TServerConnector& connector, int number, std::optional<QSet<int>>& ordersBefore)
{
    if (number != 0) {
        m_order.order_id = number;
        MarkOrderIncomplete(m_doc.WorkingFolder(), number, m_doc.Login());
        return number;
    }
    // What the account has on the server already: an order opened by a
    // request whose reply was lost is then told from the others.
    ordersBefore = OpenOrdersOnServer(connector, m_order.clientId);
    if (ordersBefore)
        NoteOrderOpening(m_doc.WorkingFolder(), m_doc.Login(), *ordersBefore);
    if (!connector.BeginNewOrder(m_order, m_doc.photos().PrintLines(), m_doc.PromoCode(), m_doc.priceList()))
        return 0;
    const int orderNumber = m_order.order_id;
    // Marked before its local copy appears: a crash in between leaves no
    // copy that is not offered at the next start.
    MarkOrderIncomplete(m_doc.WorkingFolder(), orderNumber, m_doc.Login());
    // The copy made before preparation: the user's own files, crops and
    // edits, not the prepared ones.
    if (!m_doc.PromoteSendingOrder(orderNumber))
        m_doc.SaveOrder(orderNumber);
    ClearOrderOpening(m_doc.WorkingFolder());
    return orderNumber;
}

void TOrderDispatch::WithdrawUnknownOrders(TServerConnector& connector, const std::optional<QSet<int>>& before)
{
    if (!before)
        return;
    const std::optional<QSet<int>> after = OpenOrdersOnServer(connector, m_order.clientId);
    if (!after)
        return; // the note stays: the next start asks again
    for (const int order : *after) {
        if (!before->contains(order) && !connector.CancelNewOrder(m_doc.Login(), m_doc.Password(), order)) {
            qWarning() << "an order opened without its number reaching the program could not be withdrawn:" << order;
            return;
        }
    }
    ClearOrderOpening(m_doc.WorkingFolder());
}

DispatchOutcome TOrderDispatch::SendLater(TServerConnector& connector)
{
    IDialogFactory* dialogs = DialogFactory();
    std::unique_ptr<ISendingOrderDlg> progress = dialogs ? dialogs->MakeSendingProgress() : nullptr;
    if (!progress)
        return DispatchOutcome::Stopped;
    m_order.login = m_doc.Login();
    m_order.password = m_doc.Password();
    m_order.price = m_doc.ComputeTotals(false).price;
    m_doc.SetMainWindowVisible(false);
    progress->Show();
    TCancelWaitScope cancelScope(*progress);
    const QString temp = GetWorkFolder() + QStringLiteral("__temp__");
    // The print files are made now, from the kept configuration, and wait frozen in the queue.
    Prepare(connector, *progress, 0, temp);
    cancelScope.End();
    DispatchOutcome outcome = DispatchOutcome::Queued;
    if (progress->IsCancelled()) {
        outcome = EndUnopened(true, 0);
    } else {
        TOfflineOrder made;
        made.order = m_order;
        if (m_doc.Login().isEmpty())
            made.newClient = m_client;
        made.promoCode = m_doc.PromoCode();
        if (m_doc.LabId() != 0)
            made.priceListLab = QString::number(m_doc.LabId());
        made.lines = OfflineLines(m_doc.photos().PrintLines(), m_doc.priceList());
        if (m_doc.SendQueue().AddOffline(made, QueuedFiles(), m_doc.SendingOrderFilePath()) == 0) {
            outcome = EndUnopened(false, 0);
        } else {
            m_doc.RemoveAllPhotos();
        }
    }
    TFileOperations().DeleteTree(temp);
    Close(connector, std::move(progress));
    // Said over the main window, the sending window gone.
    if (outcome == DispatchOutcome::Queued)
        ShowMessage(LoadString(kSentLater), MsgIcon::Information);
    return outcome;
}

QList<TQueuedFile> TOrderDispatch::QueuedFiles() const
{
    QList<TQueuedFile> files;
    const TThumbsArray& photos = m_doc.photos();
    for (int i = 0; i < photos.GetSize(); ++i) {
        const TThumbData& photo = *photos.GetAt(i);
        files << TQueuedFile{photo.DisplayName, photo.WorkPath, m_temporaryFiles.contains(photo.WorkPath)};
    }
    return files;
}

TOrderDispatch::UploadEnd TOrderDispatch::UploadPhotos(ISendingOrderDlg& progress, int orderNumber)
{
    // The queue sends a frozen copy of the prepared files; the window shows
    // its steps until the order ends or the customer sends it to the background.
    const QList<TQueuedFile> files = QueuedFiles();
    quint64 bytesToSend = 0;
    for (const TQueuedFile& file : files)
        bytesToSend += quint64(FileSize(file.path));
    progress.SetBytesToSend(bytesToSend);
    TSendQueue& queue = m_doc.SendQueue();
    if (!queue.Add(orderNumber, m_order.login, m_order.password, files, m_order, m_client,
                   TQueueSeams{m_seams.makeConnector, m_seams.wait}, true))
        return UploadEnd::Incomplete;

    progress.AllowBackground();
    CInternetHandle stepSource;
    const auto replay = [&] {
        for (const TProgressStep& step : queue.TakeSteps(orderNumber)) {
            if (step.kind == TProgressStep::CurrentFile) {
                progress.SetCurrentFile(step.name);
            } else if (step.kind == TProgressStep::Position) {
                progress.SetProgress(step.value, step.retry);
            } else if (CInternetStatusCallback* observer = progress.StatusObserver()) {
                const quint32 bytes = quint32(step.value);
                observer->OnStatus(stepSource, kInternetStatusRequestSent,
                                   QByteArrayView(reinterpret_cast<const char*>(&bytes), sizeof bytes));
            }
        }
    };
    bool cancelPassed = false;
    std::optional<QueueState> end;
    // An order queued behind others says so instead of a bar that does not move.
    bool waitingShown = false;
    const auto ended = [&] {
        const QList<TQueuedOrderView> orders = queue.Orders();
        const auto view = std::find_if(orders.begin(), orders.end(),
                                       [&](const TQueuedOrderView& o) { return o.number == orderNumber; });
        if (view == orders.end())
            return false;
        if (view->state != QueueState::Waiting && view->state != QueueState::Sending) {
            end = view->state;
            m_finishText = view->finishText;
            return true;
        }
        const bool behind = view->state == QueueState::Waiting &&
                            std::any_of(orders.begin(), orders.end(), [&](const TQueuedOrderView& o) {
                                return o.number != orderNumber && o.state == QueueState::Sending;
                            });
        if (behind != waitingShown) {
            waitingShown = behind;
            progress.SetStatusText(LoadString(behind ? kQueueWaitingStatus : kUploadingStatus));
        }
        return false;
    };
    PumpEventsUntil(
        [&] {
            replay();
            if (progress.IsCancelled() && !cancelPassed) {
                queue.Cancel(orderNumber);
                cancelPassed = true;
            }
            queue.StepsShown(orderNumber);
            return ended() || progress.InBackground();
        },
        std::chrono::milliseconds(5));
    replay();
    if (!end) {
        queue.RecordSteps(orderNumber, false);
        // Ended just now: while shown, it was nobody else's to end.
        if (!ended())
            return UploadEnd::Background;
    }
    queue.TakeEnded(orderNumber);
    switch (*end) {
    case QueueState::Sent:
        return UploadEnd::Complete;
    case QueueState::Cancelled:
        return UploadEnd::Cancelled;
    case QueueState::CancelRefused:
        return UploadEnd::CancelRefused;
    default:
        return UploadEnd::Incomplete;
    }
}

DispatchOutcome TOrderDispatch::Finish(TServerConnector& connector, UploadEnd end, int orderNumber, int number,
                                       std::unique_ptr<IPaymentBrowser>& browser)
{
    const QStringList numberText{QString::number(orderNumber)};
    if (end == UploadEnd::Background) {
        // The order is the queue's now; the window starts the next one.
        m_doc.RemoveAllPhotos();
        return DispatchOutcome::Queued;
    }
    // The queue withdrew the order; a refused withdrawal is not a cancel.
    if (end == UploadEnd::CancelRefused) {
        m_doc.RestorePreparedPhotos();
        ShowMessage(LoadString(kCancelRefused, numberText), MsgIcon::Warning);
        return DispatchOutcome::Incomplete;
    }
    if (end == UploadEnd::Cancelled) {
        m_doc.RestorePreparedPhotos();
        ShowMessage(LoadString(kCancelled), MsgIcon::None);
        return DispatchOutcome::Cancelled;
    }
    if (end == UploadEnd::Incomplete) {
        m_doc.RestorePreparedPhotos();
        ShowMessage(LoadString(kIncomplete, numberText), MsgIcon::Warning);
        return DispatchOutcome::Incomplete;
    }
    // The server's text is a format for the order number only: its
    // placeholders are filled like the string table's.
    ShowMessage(FinishText(m_finishText, orderNumber), MsgIcon::Information);
    if (!m_order.payment_extengine.isEmpty()) {
        IDialogFactory* dialogs = DialogFactory();
        if (!browser && dialogs)
            browser = dialogs->MakePaymentBrowser();
        StartPayment(m_order, m_client, connector, connector.GetClientVersion(),
                     m_seams.payment.value_or(InstallationConfig().payment), browser.get());
    }
    m_doc.RemoveAllPhotos();
    return DispatchOutcome::Sent;
}

void TOrderDispatch::Prepare(TServerConnector& connector, ISendingOrderDlg& progress, int number,
                             const QString& temp)
{
    TThumbsArray& photos = m_doc.photos();
    const float resolution = MachineResolution(connector.ConfigValue("MACHINE_DPI").text);
    const int quality = connector.ConfigValue("IMAGE_COMPRESS_QUALITY").ToInt();
    const QString forbidden = connector.ConfigValue("FNAME_NOT_ALLOWED_CHARS").text;
    QDir().mkpath(temp);

    progress.SetFileCount(photos.GetSize(), quint64(photos.GetSize()) * 2);
    progress.SetStatusText(LoadString(kPreparingStatus));
    progress.AdvanceBy(0);

    // Photos of the same name are numbered in the order of their paths, not
    // of the order: a sent order restored from its file lists its photos in
    // reverse, and numbering them anew in that order would send each photo
    // under the name of another one when its missing files are sent.
    std::vector<int> byPath(size_t(photos.GetSize()));
    std::iota(byPath.begin(), byPath.end(), 0);
    std::stable_sort(byPath.begin(), byPath.end(),
                     [&](int a, int b) { return photos.GetAt(a)->Path < photos.GetAt(b)->Path; });
    TUploadNames names(forbidden.isEmpty() ? DefaultForbiddenChars() : forbidden);
    std::vector<QString> uploadNames(byPath.size());
    std::vector<char> reencodeByName(byPath.size(), 0);
    for (int i : byPath) {
        bool reencode = false;
        uploadNames[size_t(i)] = names.Make(photos.GetAt(i)->DisplayName, reencode);
        reencodeByName[size_t(i)] = reencode;
    }

    // What each photo needs is settled on this thread, in the photos' order;
    // the print files are then rendered by a few workers while this thread
    // reports the photos in that same order and keeps the window alive.
    enum class Step { Skip, Keep, Render };
    std::vector<Step> steps(size_t(photos.GetSize()), Step::Keep);
    // Every default crop from its photo's faces, however far the finder got.
    m_doc.SettleFaces();
    TPrintFilePool workers;
    for (int i = 0; i < photos.GetSize(); ++i) {
        TThumbData* photo = photos.GetAt(i);
        photo->SaveFormats();
        bool reencode = reencodeByName[size_t(i)] != 0;
        photo->DisplayName = uploadNames[size_t(i)];

        if (number != 0) {
            QString status;
            if (connector.GetFileStatus(number, photo->DisplayName, status) && status != u"toupload") {
                steps[size_t(i)] = Step::Skip;
                continue;
            }
        }

        const double scale = ScaleForResolution(*photo, m_doc.priceList(), resolution, m_order.compress, reencode);
        const bool modified = photo->Edits && photo->Edits->Modified;
        if (modified || reencode) {
            // The quality goes into the job, the photo keeps its own.
            TPrintFileJob job = photo->PrintFileJob(temp, scale, photo->DisplayName);
            if (quality > 0)
                job.params.JpegQuality = quality;
            steps[size_t(i)] = Step::Render;
            workers.Add(i, std::move(job));
        }
    }
    workers.Start();

    qint64 totalBytes = 0;
    for (int i = 0; i < photos.GetSize(); ++i) {
        // A cancel ends the preparing at once: the workers finish only the
        // photos they hold, and no order is opened.
        if (progress.IsCancelled())
            break;
        TThumbData* photo = photos.GetAt(i);
        progress.SetCurrentFile(photo->DisplayName);
        if (steps[size_t(i)] == Step::Skip)
            continue;
        if (steps[size_t(i)] == Step::Render) {
            if (const QString* written = workers.Wait(i))
                photo->WorkPath = *written;
            if (InFolder(photo->WorkPath, temp))
                m_temporaryFiles.append(photo->WorkPath);
        }
        progress.AdvanceBy(0);
        totalBytes += FileSize(photo->WorkPath);
    }
    progress.SetFileCount(photos.GetSize(), quint64(totalBytes));
    progress.SetStatusText(LoadString(kUploadingStatus));
}

void TOrderDispatch::Close(TServerConnector& connector, std::unique_ptr<ISendingOrderDlg> progress)
{
    progress->Hide();
    progress.reset();
    m_doc.SetMainWindowVisible(true);
    m_doc.OrderReset();
    m_doc.ComputeTotals(false);
    m_doc.RefreshClient(connector);
}

} // namespace zv
