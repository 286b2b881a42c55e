// One run of the program for the crash tests, without windows: the start of
// work, the offer of a saved order (answered Yes), then the sending of that
// order or of a fresh one made of every photo in a folder. The test kills it
// at random moments.
//
//   zv_crash_sender --server URL --program DIR --documents DIR --photos DIR --imaging DIR [--resend N]
//
// Prints "offered" when a saved order was offered, "sending" when the user
// finishes the order wizard (from then on the order is on its way) and
// "outcome N NUMBER" at the end. --resend N sends
// the files order N on the server still lacks, from its sent-order file.
//
// --queue 1 resumes what a killed run left in the send queue ("resumed N"),
// then sends two orders to the background ("queued NUMBER" each; the first
// is made as without the server, so it waits in the queue unnumbered until
// the queue finds the server) and waits until the queue is empty
// ("drained"); --queue 2 only resumes and drains.

#include "base/event_pump.h"
#include "base/message_box.h"
#include "base/settings.h"
#include "imaging/imaging_library.h"
#include "net/error_log.h"
#include "net/kept_replies.h"
#include "net/server_address.h"
#include "order/dialog_factory.h"
#include "order/dispatch.h"
#include "order/incomplete_orders.h"
#include "order/send_queue.h"
#include "order/sending_progress.h"
#include "order/zelvio_doc.h"
#include "xml/xml_node.h"

#include <QCoreApplication>
#include <QDir>
#include <QStringList>

#include <cstdio>

namespace {

using namespace zv;

class YesMessageBox final : public IMessageBox {
public:
    MsgResult Show(const QString&, const QString&, MsgIcon, MsgButtons buttons) override
    {
        return buttons == MsgButtons::Ok ? MsgResult::Ok : MsgResult::Yes;
    }
};

class DemoLogin final : public ILoginDialog {
public:
    LoginResult Run(_LoginFields& fields) override
    {
        fields.user = QStringLiteral("demo");
        fields.password = QStringLiteral("demo");
        return LoginResult::Ok;
    }
};

void Say(const char* line)
{
    std::printf("%s\n", line);
    std::fflush(stdout);
}

// The sending window whose customer presses "W tle" as soon as it may.
class BackgroundProgress final : public TSendingProgress {
public:
    bool InBackground() const override { return true; }
};

class FinishingWizard final : public IOrderWizard {
public:
    int Run(TZelvioDoc&, _OrderInfo& order, _ClientInfo&) override
    {
        order.payment_id = 2;
        Say("sending");
        return kFinished;
    }
};

// The login as demo, a wizard the user finishes and the sending window's
// logic without a window; nothing else is shown.
class Dialogs final : public IDialogFactory {
public:
    std::unique_ptr<ILoginDialog> MakeLogin() override { return std::make_unique<DemoLogin>(); }
    std::unique_ptr<ISelectLabDialog> MakeSelectLab() override { return nullptr; }
    std::unique_ptr<IAdvertisementDialog> MakeAdvertisement() override { return nullptr; }
    std::unique_ptr<IOrderWizard> MakeOrderWizard() override { return std::make_unique<FinishingWizard>(); }
    std::unique_ptr<IPaymentBrowser> MakePaymentBrowser() override { return nullptr; }
    std::unique_ptr<ISendingOrderDlg> MakeSendingProgress() override
    {
        if (background)
            return std::make_unique<BackgroundProgress>();
        return std::make_unique<TSendingProgress>();
    }
    bool background = false;
};

void AddPhotos(TZelvioDoc& doc, const QString& photosDir)
{
    const QStringList names = QDir(photosDir).entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name);
    for (int i = 0; i < names.size(); ++i)
        doc.SetQuantity(photosDir + u'/' + names[i], i % 2, 1 + i % 3);
}

// Resumes the queue, sends two orders (the first may be the offered one)
// to the background and waits until every queued order ended.
int RunQueue(TZelvioDoc& doc, const QString& photosDir, bool newOrders)
{
    TSendQueue& queue = doc.SendQueue();
    // Without a wizard the offline order is ticked for colour correction but
    // not charged for it: the customer takes the price the check then finds.
    QObject::connect(
        &queue, &TSendQueue::priceChanged, &queue, [&queue](int key, double, double) { queue.AnswerPrice(key, true); },
        Qt::DirectConnection);
    if (const int resumed = queue.Load()) {
        std::printf("resumed %d\n", resumed);
        std::fflush(stdout);
        queue.ResumeAll();
    }
    if (newOrders) {
        WithdrawOrdersOpenedByACrash(doc);
        TXmlNode saved;
        if (doc.LoadOrderFile(saved, 0)) {
            Say("offered");
            doc.RestoreOrder(saved, 0);
        }
        _DispatchSeams seams;
        seams.wait = [](int) {};
        for (int k = 0; k < 2; ++k) {
            if (doc.photos().GetSize() == 0)
                AddPhotos(doc, photosDir);
            // The kept data of this start's own replies stand in for a start without the server.
            if (TKeptReplies* kept = KeptReplies(); kept && k == 0)
                kept->SetOffline(true);
            TOrderDispatch dispatch(doc, seams);
            const DispatchOutcome outcome = dispatch.SendOrder(0);
            if (TKeptReplies* kept = KeptReplies())
                kept->SetOffline(false);
            std::printf("queued %d %d\n", int(outcome), dispatch.order().order_id);
            std::fflush(stdout);
        }
    }
    PumpEventsUntil([&] { return queue.Pending() == 0; }, std::chrono::milliseconds(10));
    for (const TQueuedOrderView& order : queue.Orders())
        std::printf("ended %d %d\n", order.number, int(order.state));
    Say("drained");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QString server, program, documents, photosDir, imaging;
    int resend = 0;
    int queueMode = 0;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); i += 2) {
        const QString& key = args[i];
        const QString& value = args[i + 1];
        if (key == u"--server")
            server = value;
        else if (key == u"--program")
            program = value;
        else if (key == u"--documents")
            documents = value;
        else if (key == u"--photos")
            photosDir = value;
        else if (key == u"--imaging")
            imaging = value;
        else if (key == u"--resend")
            resend = value.toInt();
        else if (key == u"--queue")
            queueMode = value.toInt();
    }
    YesMessageBox messages;
    SetMessageBoxSeam(&messages);
    SetServerBaseAddressForTesting(server);
    SetNetProgramFolderForTesting(program);
    SetImagingLibraryFolder(imaging);

    Dialogs dialogs;
    SetDialogFactory(&dialogs);
    Settings settings(documents + QStringLiteral("/settings.ini"));
    TZelvioDoc doc;
    doc.SetSettings(&settings);
    doc.SetDocumentsFolder(documents);
    if (!doc.OnNewDocument())
        return 2;
    if (queueMode != 0) {
        dialogs.background = true;
        const int result = RunQueue(doc, photosDir, queueMode == 1);
        SetDialogFactory(nullptr);
        SetMessageBoxSeam(nullptr);
        return result;
    }

    if (resend != 0) {
        TXmlNode sent;
        if (!doc.LoadOrderFile(sent, resend))
            return 3;
        doc.RestoreOrder(sent, resend);
    } else {
        // What the main window does on its first showing.
        WithdrawOrdersOpenedByACrash(doc);
        TXmlNode saved;
        if (doc.LoadOrderFile(saved, 0)) {
            Say("offered");
            doc.RestoreOrder(saved, 0);
        }
        if (doc.photos().GetSize() == 0)
            AddPhotos(doc, photosDir);
    }

    _DispatchSeams seams;
    seams.wait = [](int) {};
    if (resend != 0)
        Say("sending"); // no wizard for the missing files
    TOrderDispatch dispatch(doc, seams);
    const DispatchOutcome outcome = dispatch.SendOrder(resend);
    std::printf("outcome %d %d\n", int(outcome), dispatch.order().order_id);
    std::fflush(stdout);
    SetDialogFactory(nullptr);
    SetMessageBoxSeam(nullptr);
    return 0;
}
