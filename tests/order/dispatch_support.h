#pragma once

// Fakes and a session fixture for sending orders end to end against the
// reference server: a dialog factory with a wizard, a sending window and a
// browser, the windows' view of the order's events, a connector that keeps
// what it sent, and real photo files.

#include "imaging/imaging_library.h"
#include "net/error_log.h"
#include "net/internet_handle.h"
#include "net/server_address.h"
#include "net/server_connector.h"
#include "order/dialog_factory.h"
#include "order/dispatch.h"
#include "order/sending_progress.h"
#include "order/zelvio_doc.h"
#include "tests/net/labserver_process.h"
#include "tests/net/order_servers.h"
#include "tests/order/order_test_support.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QSettings>


#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>

namespace zv::test {

// Keeps the bytes of every file sent, by name, as the file held them when
// it (or a part of it) went: what the server must hold once it has it.
class KeepingConnector final : public TServerConnector {
public:
    std::map<QString, QByteArray>* received = nullptr;
    std::map<QString, int>* acceptedWhole = nullptr;
    int* requests = nullptr;

protected:
    bool SendPartOrderFile(const QString& login, const QString& password, int order, const QString& name,
                           const QString& path, IUploadProgress* dialog, int part, int parts,
                           const QByteArray& bytes) override
    {
        QFile file(path);
        const QByteArray content = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        ++*requests;
        const bool ok =
            TServerConnector::SendPartOrderFile(login, password, order, name, path, dialog, part, parts, bytes);
        // Kept whatever the reply: a file or a part may arrive when its
        // reply is lost (a pause gives up the reply awaited).
        (*received)[name] = content;
        if (ok && (parts == 0 || part == parts))
            ++(*acceptedWhole)[name];
        return ok;
    }
};

// What the wizard answers, and how often it ran.
struct WizardScript {
    int result = IOrderWizard::kFinished;
    QString extengine;
    bool compress = true;   // "recompression" ticked
    QString newLogin;       // a new user's account, filled in on the client data page
    QString newPassword;
    float correctionCharge = 0; // colour correction ticked, at this charge; 0: unticked
    int runs = 0;
    int pointsSeen = -1;    // the client record's points when the wizard opened
};

class FakeWizard final : public IOrderWizard {
public:
    explicit FakeWizard(WizardScript& script) : m_script(script) {}
    int Run(TZelvioDoc&, _OrderInfo& order, _ClientInfo& client) override
    {
        ++m_script.runs;
        m_script.pointsSeen = client.punkty;
        order.compress = m_script.compress;
        order.correctcolors = m_script.correctionCharge > 0;
        order.correctionPrice = m_script.correctionCharge;
        if (!m_script.newLogin.isEmpty()) {
            client.login = m_script.newLogin;
            client.password = m_script.newPassword;
            client.nazwisko = QStringLiteral("Nowak");
            client.email = QStringLiteral("nowak@example.com");
        }
        order.payment_id = 2;
        order.payment_extengine = m_script.extengine;
        order.remarks = QStringLiteral("Bez ramek");
        client.imie = QStringLiteral("Jan");
        return m_script.result;
    }

private:
    WizardScript& m_script;
};

// What the windows saw of a run: the sending window made and gone, the main
// window's visibility, refreshes and the points text from the order's events.
struct WindowsLog {
    struct {
        int cancelAtFile = -1; // the user cancels when the upload of this file begins
        int cancelAtPreparing = -1; // ... when the preparing of this photo begins
        // The user cancels this long after the uploading phase began (the
        // order is opened then); negative: never.
        int cancelAfterMs = -1;
        // Called when the upload of the photo number n (1, 2, ...) first
        // begins, with 0 once every file was confirmed (the closing) and
        // with -1 when the preparing is over (the order is opened next).
        std::function<void(int n)> onFile;
        // The user presses "W tle" as soon as the uploads begin.
        bool background = false;
    } progress;
    qint64 cancelledAtMs = -1; // when cancelAfterMs took effect (steady clock)
    QStringList preparing; // the files named while the photos are prepared
    bool opened = false;
    bool closed = false;
    bool mainVisible = true;
    int refreshes = 0;
    QString points;
};

// The sending window's logic with a user who presses cancel (and says Yes)
// when the upload of file number cancelAtFile begins.
class FakeProgress final : public TSendingProgress {
public:
    explicit FakeProgress(WindowsLog& log) : m_log(log) { m_log.opened = true; }
    ~FakeProgress() override { m_log.closed = true; }

    void SetStatusText(const QString& text) override
    {
        uploading = text == LoadString(32807);
        if (uploading)
            m_uploadStart.start();
        TSendingProgress::SetStatusText(text);
        if (uploading && m_log.progress.onFile)
            m_log.progress.onFile(-1);
    }
    void SetFileCount(qint32 files, quint64 range) override
    {
        m_files = files;
        TSendingProgress::SetFileCount(files, range);
    }
    void SetCurrentFile(const QString& name) override
    {
        TSendingProgress::SetCurrentFile(name);
        if (!uploading) {
            m_log.preparing << name;
            if (m_log.preparing.size() == m_log.progress.cancelAtPreparing)
                cancelled = true;
        }
        if (uploading && ++uploadFiles == m_log.progress.cancelAtFile)
            cancelled = true;
        if (uploading && name != m_lastName) {
            m_lastName = name;
            ++m_distinctFiles;
            if (m_log.progress.onFile)
                m_log.progress.onFile(m_distinctFiles);
        }
    }
    void SetProgress(quint64 position, bool retry) override
    {
        TSendingProgress::SetProgress(position, retry);
        if (!retry && uploading && m_distinctFiles == m_files && position == Range() && !m_closing) {
            m_closing = true;
            if (m_log.progress.onFile)
                m_log.progress.onFile(0);
        }
    }
    bool IsCancelled() const override
    {
        if (!cancelled && uploading && m_log.progress.cancelAfterMs >= 0 &&
            m_uploadStart.elapsed() >= m_log.progress.cancelAfterMs) {
            cancelled = true;
            m_log.cancelledAtMs = SteadyMs();
        }
        return cancelled;
    }
    void AllowBackground() override { m_backgroundAllowed = true; }
    bool InBackground() const override { return m_backgroundAllowed && m_log.progress.background; }
    static qint64 SteadyMs()
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int uploadFiles = 0;
    bool uploading = false;
    mutable bool cancelled = false;

private:
    WindowsLog& m_log;
    QElapsedTimer m_uploadStart;
    QString m_lastName;
    int m_distinctFiles = 0;
    int m_files = 0;
    bool m_closing = false;
    bool m_backgroundAllowed = false;
};

struct BrowserLog {
    int normalStyle = 0;
    QStringList addresses;
    QStringList forms;
    QStringList titles;
};

class FakeBrowser final : public IPaymentBrowser {
public:
    explicit FakeBrowser(BrowserLog& log) : m_log(log) {}
    void SetNormalStyle() override { ++m_log.normalStyle; }
    void Show(const QString& address, const QString& formData, const QString& title) override
    {
        m_log.addresses << address;
        m_log.forms << formData;
        m_log.titles << title;
    }

private:
    BrowserLog& m_log;
};

// The dialogs of a run, installed as the process's factory while it lives.
class FakeDialogs final : public IDialogFactory {
public:
    FakeDialogs(WizardScript& wizard, WindowsLog& windows, BrowserLog& browser)
        : m_wizard(wizard), m_windows(windows), m_browser(browser)
    {
        SetDialogFactory(this);
    }
    ~FakeDialogs() override { SetDialogFactory(nullptr); }

    std::unique_ptr<ILoginDialog> MakeLogin() override { return nullptr; }
    std::unique_ptr<ISelectLabDialog> MakeSelectLab() override { return nullptr; }
    std::unique_ptr<IAdvertisementDialog> MakeAdvertisement() override { return nullptr; }
    std::unique_ptr<IOrderWizard> MakeOrderWizard() override { return std::make_unique<FakeWizard>(m_wizard); }
    std::unique_ptr<IPaymentBrowser> MakePaymentBrowser() override { return std::make_unique<FakeBrowser>(m_browser); }
    std::unique_ptr<ISendingOrderDlg> MakeSendingProgress() override { return std::make_unique<FakeProgress>(m_windows); }

private:
    WizardScript& m_wizard;
    WindowsLog& m_windows;
    BrowserLog& m_browser;
};

// A picture with detail, so that JPEG files are of realistic size.
inline bool WritePicture(const QString& path, int w, int h, int seed, const char* format = "JPEG")
{
    QImage image(w, h, QImage::Format_RGB32);
    quint32 x = quint32(seed) * 2654435761u + 17;
    for (int y = 0; y < h; ++y) {
        auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int i = 0; i < w; ++i) {
            x = x * 1664525u + 1013904223u;
            line[i] = qRgb((i * 255 / w + (x >> 28)) & 255, (y * 255 / h) & 255, ((i + y + seed * 40) / 4) & 255);
        }
    }
    return image.save(path, format, 92);
}

// The pauses of a run as "10,20,40".
inline QString Joined(const std::vector<int>& values)
{
    QStringList texts;
    for (int v : values)
        texts << QString::number(v);
    return texts.join(u',');
}

inline QByteArray Sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// One logged-in session with the sample server: the fixture of the
// end-to-end tests.
class OrderSession : public testing::Test {
protected:
    // more: further server arguments (a slow link).
    void StartServer(const QList<std::pair<QString, QString>>& config, const QStringList& faults = {},
                     const QStringList& more = {})
    {
        ASSERT_TRUE(m_dir.isValid());
        ASSERT_TRUE(CopySampleData(Path("data")));
        ASSERT_TRUE(SetConfigValues(Path("data"), config));
        QStringList extra = {"--ftp-root", Path("ftp")};
        for (const QString& f : faults)
            extra << "--fault" << f;
        extra << more;
        for (const char* sub : {"ftp", "program", "work", "a", "b"})
            QDir().mkpath(Path(sub));
        ASSERT_TRUE(m_server.Start(Path("data"), Path("store"), extra));
        SetServerBaseAddressForTesting(m_server.BaseAddress());
        SetNetProgramFolderForTesting(Path("program"));
        SetImagingLibraryFolder(BinDir());
        ResetCurrencyNameForTesting();
    }

    // Logs in, loads the price list and fills the order: two formats,
    // crops, a red-eye mark and colour edits; two photos share a name.
    void MakeOrder()
    {
        m_doc = std::make_unique<TZelvioDoc>();
        const TOrderEvents& events = m_doc->events();
        QObject::connect(&events, &TOrderEvents::mainWindowVisibilityRequested,
                         [this](bool visible) { m_windows.mainVisible = visible; });
        QObject::connect(&events, &TOrderEvents::orderReset, [this] { ++m_windows.refreshes; });
        QObject::connect(&events, &TOrderEvents::pointsChanged, [this](const QString& text) { m_windows.points = text; });
        m_doc->SetAccount("demo", "demo");
        m_doc->SetWorkingFolder(Path("work"));
        m_doc->SetLabId(1);
        TServerConnector connector;
        QString promo;
        ASSERT_TRUE(connector.GetPrices("demo", "demo", promo, m_doc->priceList(), "1"));
        ASSERT_GE(m_doc->priceList().GetSize(), 2);

        const QString one = Path("a/DSC_1.JPG"), two = Path("b/DSC_1.JPG"), three = Path("a/Skan, łąka.bmp"),
                      big = Path("b/wide.jpg");
        ASSERT_TRUE(WritePicture(one, 1200, 900, 1));
        ASSERT_TRUE(WritePicture(two, 900, 1200, 2));
        ASSERT_TRUE(WritePicture(three, 640, 480, 3, "BMP"));
        ASSERT_TRUE(WritePicture(big, 3000, 2000, 4));
        for (const auto& [path, format, quantity] :
             {std::tuple{one, 0, 5}, {one, 1, 3}, {two, 1, 4}, {three, 0, 2}, {big, 1, 2}})
            ASSERT_TRUE(m_doc->SetQuantity(path, format, quantity));
        TThumbData* first = m_doc->photos().GetAt(0);
        _FormatInfo* crop = first->GetFormatInfo(0);
        crop->CropRect = {100, 50, 1100, 750};
        crop->HasCropRect = true;
        crop->Cropping = "1";
        crop->Gradation = "Błyszczący";
        m_doc->photos().GetAt(1)->AddRedEyeRect(400, 500, 440, 540);
        m_doc->photos().GetAt(3)->SetBrightness(0.1);
        m_doc->photos().GetAt(3)->SetCyanRed(10);
        for (int i = 0; i < m_doc->photos().GetSize(); ++i)
            m_paths << m_doc->photos().GetAt(i)->Path;
    }

    _DispatchSeams Seams()
    {
        _DispatchSeams seams;
        seams.wait = [this](int seconds) { m_waits.push_back(seconds); };
        seams.makeConnector = [this] {
            auto connector = std::make_unique<KeepingConnector>();
            connector->received = &m_received;
            connector->acceptedWhole = &m_accepted;
            connector->requests = &m_requests;
            return connector;
        };
        return seams;
    }

    // The store's record of an order's files: name -> (status, sha256).
    std::map<QString, std::pair<QString, QString>> StoreFiles(int order)
    {
        std::map<QString, std::pair<QString, QString>> files;
        QFile table(Path(QStringLiteral("store/orders/%1/files.tsv").arg(order)));
        if (!table.open(QIODevice::ReadOnly))
            return files;
        const QStringList lines = QString::fromUtf8(table.readAll()).split(u'\n', Qt::SkipEmptyParts);
        for (const QString& line : lines.mid(1)) {
            const QStringList cells = line.split(u'\t');
            if (cells.size() >= 4)
                files[cells[0]] = {cells[1], cells[3]};
        }
        return files;
    }

    QByteArray StoredFile(int order, const QString& name)
    {
        QFile file(Path(QStringLiteral("store/orders/%1/files/%2").arg(order).arg(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Every file the server lists arrived as prepared, byte for byte; the
    // listing goes to the test log.
    void ExpectStoreHoldsPreparedFiles(int order, size_t count)
    {
        const auto files = StoreFiles(order);
        EXPECT_EQ(files.size(), count);
        for (const auto& [name, record] : files) {
            const QByteArray stored = StoredFile(order, name);
            EXPECT_EQ(record.first, "uploaded") << name.toStdString();
            ASSERT_TRUE(m_received.count(name)) << name.toStdString();
            EXPECT_EQ(Sha256(stored), Sha256(m_received[name])) << name.toStdString();
            EXPECT_EQ(record.second.toLatin1(), Sha256(stored)) << name.toStdString();
            EXPECT_LE(m_accepted[name], 1) << name.toStdString() << " was sent again after it arrived";
            std::printf("  store/orders/%d/files/%-24s %9lld  %s\n", order, qPrintable(name),
                        qint64(stored.size()), Sha256(stored).constData());
        }
    }

    bool Control(const QString& query) { return m_server.Control(query); }

    QString Path(const QString& sub) const { return m_dir.filePath(sub); }

    QTemporaryDir m_dir;
    LabServerProcess m_server;
    RecordingMessageBox m_messages;
    std::unique_ptr<TZelvioDoc> m_doc;
    QStringList m_paths;
    WizardScript m_wizard;
    WindowsLog m_windows;
    BrowserLog m_browser;
    FakeDialogs m_dialogs{m_wizard, m_windows, m_browser};
    std::vector<int> m_waits;
    std::map<QString, QByteArray> m_received;
    std::map<QString, int> m_accepted;
    int m_requests = 0;
};

// A session against a server told to misbehave: a stalled reply is given up
// after two quiet seconds, not two minutes.
class FaultSession : public OrderSession {
protected:
    void SetUp() override
    {
        m_timeouts = CurrentTransferTimeouts();
        TransferTimeouts shorter = m_timeouts;
        shorter.lowSpeedSeconds = 2;
        shorter.connectSeconds = 2;
        SetTransferTimeoutsForTesting(shorter);
    }
    void TearDown() override { SetTransferTimeoutsForTesting(m_timeouts); }

    // The orders of the store that are neither complete nor withdrawn.
    QStringList OpenOrdersOnStore()
    {
        QStringList open;
        QDirIterator it(Path("store/orders"), QDir::Dirs | QDir::NoDotAndDotDot);
        while (it.hasNext()) {
            const QString folder = it.next();
            QSettings ini(folder + "/order.ini", QSettings::IniFormat);
            const QString status = ini.value("order/status").toString();
            if (status != "uploaded" && status != "cancelled")
                open << QFileInfo(folder).fileName() + ":" + status;
        }
        return open;
    }

    // The final message of a sent order is the only one with the information icon.
    int SuccessMessages() const
    {
        const std::vector<MsgIcon> icons = m_messages.icons();
        return int(std::count(icons.begin(), icons.end(), MsgIcon::Information));
    }

    TransferTimeouts m_timeouts;
};

} // namespace zv::test
