/*
 * Holds one ordering session: the start-of-work sequence, the photos with their quantities and
 * totals, face-aware crops, the account and its points, and the preview's edits. Changes are
 * announced through the m_events signals. It owns the kept replies, which it registers globally
 * while they are its own, and the imaging library token. The face finder and the send queue are
 * created on first use. OnNewDocument has to run first: it sets up the kept replies and the
 * working folder, and SendQueue takes the working folder as it stands at its first call.
 */
#include "order/zelvio_doc.h"

#include "base/message_box.h"
#include "base/settings.h"
#include "base/string_table.h"
#include "imaging/imaging_library.h"
#include "net/kept_replies.h"
#include "net/server_connector.h"
#include "order/dialog_factory.h"
#include "photos/face_finder.h"
#include "records/lenient_number.h"

#include <QDebug>
#include <QDir>
#include <QSet>
#include <QStandardPaths>

namespace zv {

namespace {

constexpr int kNoKeptData = 32909;  // no server at start and nothing kept from before
constexpr int kOfflineStart = 32914; // no server at start, ordering on what was kept
constexpr int kOfflineMark = 32910; // "bez połączenia, ceny z %s"

// The commands tell a null text ("not given") from an empty one, and the
// server wants an empty login and password sent when nobody logged in.
QString NonNull(const QString& text)
{
    // A null text becomes an empty one, and any other text is passed through unchanged.
    return text.isNull() ? QStringLiteral("") : text;
}

} // namespace

TZelvioDoc::TZelvioDoc()
    : m_login(QStringLiteral("")), m_password(QStringLiteral("")), m_promoCode(QStringLiteral(""))
{
    // The token is released last in the destructor, after everything that may still use the
    // library.
    ImagingStartup(&m_imagingToken);
}

TZelvioDoc::~TZelvioDoc()
{
    // The global registration is cleared only when it still points at this document's replies, so
    // one set by someone else stays.
    if (KeptReplies() == m_keptReplies.get())
        SetKeptReplies(nullptr);
    // Photos may hold pictures of the imaging library, and the face finder
    // decodes with it: both go first.
    m_faceFinder.reset();
    m_photos.RemoveAll();
    ImagingShutdown(m_imagingToken);
}

Settings& TZelvioDoc::settings()
{
    // Settings given from outside take precedence; otherwise the document creates its own on first
    // use and keeps it.
    if (m_settings)
        return *m_settings;
    if (!m_ownSettings)
        m_ownSettings = std::make_unique<Settings>();
    return *m_ownSettings;
}

bool TZelvioDoc::Offline() const
{
    const TKeptReplies* kept = KeptReplies();
    // Offline only when kept replies exist, are marked offline and actually hold data.
    return kept && kept->Offline() && !kept->Empty();
}

QString TZelvioDoc::OfflineText() const
{
    if (!Offline())
        return {};
    // An empty text while online.
    return LoadString(kOfflineMark, {KeptDateText(KeptReplies()->PricesDate())});
}

bool TZelvioDoc::OnNewDocument()
{
    // Kept in the working folder (made below, once the start is through).
    const QString folder = WorkingFolderPath();
    // Without a documents folder the path is null, so the kept replies get no file.
    m_keptReplies = std::make_unique<TKeptReplies>(folder.isEmpty() ? QString() : folder + QStringLiteral("/LabData.json"));
    SetKeptReplies(m_keptReplies.get());
    // Without the server the start asks it nothing: the kept replies answer.
    m_keptReplies->SetOffline(m_startOffline);
    if (m_startOffline)
        ShowMessage(m_keptReplies->Empty()
                        ? LoadString(kNoKeptData, {m_serverAddress})
                        : LoadString(kOfflineStart, {m_serverAddress, KeptDateText(m_keptReplies->PricesDate())}),
                    MsgIcon::Warning);

    TServerConnector connector;

    IDialogFactory* dialogs = DialogFactory();
    const _ConfigValue advertisement = connector.ConfigValue("ADVERTISEMENT_START");
    // The advertisement appears only online and only when a dialog factory exists.
    if (!advertisement.IsAbsent() && dialogs && !m_startOffline) {
        if (const auto dialog = dialogs->MakeAdvertisement())
            dialog->Show(advertisement.text);
    }

    _LoginFields fields;
    fields.user = NonNull(settings().LastUser());
    fields.password = QStringLiteral("");
    fields.promoCode = QStringLiteral("");
    // The password and promo code are taken from the settings only when a user was remembered;
    // remember is then preset as well.
    if (!fields.user.isEmpty()) {
        fields.password = NonNull(settings().LastPass());
        fields.promoCode = NonNull(settings().LastPCode());
        fields.remember = true;
    }

    {
        // The dialog is scoped, so it is destroyed before loginChanged is emitted.
        const std::unique_ptr<ILoginDialog> dialog = dialogs ? dialogs->MakeLogin() : nullptr;
        LoginLoop(connector, dialog.get(), fields);
    }
    emit m_events.loginChanged(m_login);

    m_sessionOpenPrice = connector.ConfigValue("SESSION_OPEN_PRICE").ToDouble();

    FetchPrices(connector);
    // An empty price list only brings a warning; the start goes on.
    if (m_priceList.GetSize() == 0)
        ShowMessage(LoadString(32796), MsgIcon::Warning);

    RememberLogin(fields);
    if (!m_startOffline)
        KeepOrderCatalogue(connector);

    // The folder is made only after login and prices. Failing to create it ends the start with
    // false, before any recovery of an order being sent.
    if (!MakeWorkingFolder())
        return false;
    RecoverSendingOrder();
    return true;
}

void TZelvioDoc::LoginLoop(TServerConnector& connector, ILoginDialog* dialog, _LoginFields& fields)
{
    for (;;) {
        // Without a dialog the session continues as no user, and the loop returns on its first
        // pass.
        const LoginResult result = dialog ? dialog->Run(fields) : LoginResult::NewUser;
        if (result == LoginResult::Ok) {
            m_login = NonNull(fields.user);
            m_password = NonNull(fields.password);
        } else {
            m_login = QStringLiteral("");
            m_password = QStringLiteral("");
        }
        // The promo code is kept even when the login was cancelled.
        m_promoCode = NonNull(fields.promoCode);

        if (m_login.isEmpty()) {
            m_clientInfo = _ClientInfo();
            m_clientInfo.punkty = connector.ConfigValue("CLIENT_START_POINTS").ToInt();
            return;
        }
        if (Offline()) {
            // Checked when the server answers, right before the order goes out.
            m_clientInfo = _ClientInfo();
            m_clientInfo.login = m_login;
            return;
        }
        // The login counts only when the server knows it and returns info for that same login.
        // Otherwise the warning below appears and the dialog runs again. The loop ends only when
        // the login is empty, when offline, or once it is verified.
        if (connector.IsClientLoginExist(m_login, m_password, QString())) {
            m_clientInfo = _ClientInfo();
            connector.GetClientInfo(m_login, m_password, m_clientInfo);
            if (m_clientInfo.login == m_login)
                return;
        }

        ShowMessage(LoadString(32795), MsgIcon::Warning);
        m_login = QStringLiteral("");
        m_password = QStringLiteral("");
        // Nothing of an account the user failed to log in to stays.
        m_clientInfo = _ClientInfo();
    }
}

void TZelvioDoc::FetchPrices(TServerConnector& connector)
{
    // Cleared first, so any failure below leaves an empty list and lab id 0.
    m_priceList.RemoveAll();
    m_labId = 0;
    if (!connector.ConfigValue("SELECT_LAB_ON_START").IsOn()) {
        // Without lab selection the default prices are fetched, with no lab given.
        connector.GetPrices(m_login, m_password, m_promoCode, m_priceList, QString());
        return;
    }

    std::vector<_LabInfo> labs;
    if (!connector.GetLaboratories(QStringLiteral(""), labs) || labs.empty())
        return;
    const std::unique_ptr<ISelectLabDialog> dialog = DialogFactory() ? DialogFactory()->MakeSelectLab() : nullptr;
    QString chosen;
    if (!dialog || !dialog->Run(labs, chosen))
        return;
    // The chosen id is kept, so Reconnected asks for the same laboratory's prices.
    m_labId = LenientInt(chosen.toLatin1());
    connector.GetPrices(m_login, m_password, m_promoCode, m_priceList, NonNull(chosen));
}

void TZelvioDoc::KeepOrderCatalogue(TServerConnector& connector)
{
    // Once a day: what the wizard and the order rules ask the server for,
    // so that an order can be made on it when the server is gone.
    if (!m_keptReplies || m_keptReplies->CatalogueDate() == QDate::currentDate())
        return;
    // The return values are ignored here.
    for (const char* key : {"MINIMAL_ORDER_PRICE", "ON_CORRECT_COLORS_OPTION", "HIDE_CORRECT_COLORS_OPTION",
                            "CORRECTION_ADD_PRICE", "HIDE_COMPRESSION_OPTION", "HIDE_FACTURE_OPTION",
                            "CLIENT_SUMMARY_HELP", "REGULAMIN_LINK", "REGULAMIN_LINK_TEXT", "MACHINE_DPI",
                            "IMAGE_COMPRESS_QUALITY", "FNAME_NOT_ALLOWED_CHARS", "CURRENCY_NAME"})
        connector.ConfigValue(key);
    std::vector<_LabInfo> labs;
    std::vector<_PaymentType> payments;
    std::vector<_Kadrowanie> crops;
    const bool asked = connector.GetLaboratories(NonNull(m_priceList.id), labs) &&
                       connector.GetPaymentTypes(payments) && connector.GetKadrowania(m_login, m_password, crops);
    // The set removes duplicate formats, so each format's papers are asked for once.
    QSet<QString> formats;
    for (int i = 0; i < m_priceList.GetSize(); ++i)
        formats.insert(m_priceList.GetAt(i).formatId);
    for (const QString& format : formats) {
        QStringList papers;
        connector.GetGradations(format, papers);
    }
    if (asked)
        m_keptReplies->SetCatalogueDate(QDate::currentDate());
}

void TZelvioDoc::RememberLogin(const _LoginFields& fields)
{
    Settings& s = settings();
    // Without remember, the user and password are cleared, but the promo code stored before stays.
    if (fields.remember) {
        s.SetLastPCode(m_promoCode);
        s.SetLastUser(m_login);
        s.SetLastPass(m_password);
    } else {
        s.SetLastUser(QString());
        s.SetLastPass(QString());
    }
    if (!s.Sync())
        qWarning() << "start of work: the remembered login could not be stored";
}

QString TZelvioDoc::WorkingFolderPath() const
{
    const QString documents = m_documentsFolder.isNull()
                                  ? QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation)
                                  : m_documentsFolder;
    // For example, "/home/x/Documents/" becomes "/home/x/Documents/Zelvio". No documents folder
    // gives an empty path.
    return documents.isEmpty() ? QString() : QDir::cleanPath(documents) + QStringLiteral("/Zelvio");
}

bool TZelvioDoc::MakeWorkingFolder()
{
    SetWorkingFolder(WorkingFolderPath());
    // An empty working folder is not an error: nothing is created and the start goes on.
    if (m_workingFolder.isEmpty())
        return true;
    if (!QFileInfo(m_workingFolder).isDir() && !QDir().mkpath(m_workingFolder)) {
        ShowMessage(LoadString(32861, {m_workingFolder}), MsgIcon::Warning);
        return false;
    }
    return true;
}

void TZelvioDoc::SetFaceAwareCrop(bool on)
{
    if (on == m_faceAwareCrop)
        return;
    // When the setting changes, faces are added or dropped for all photos, and every photo is
    // announced as changed.
    m_faceAwareCrop = on;
    UpdateFaces();
    for (int i = 0; i < m_photos.GetSize(); ++i)
        emit m_events.photoChanged(m_photos.GetAt(i));
}

TFaceFinder& TZelvioDoc::faceFinder()
{
    if (!m_faceFinder) {
        m_faceFinder = std::make_unique<TFaceFinder>();
        // The finder itself is the connection's context, so the lambda is disconnected when the
        // finder is destroyed. Every photo takes up its cached faces, and only the photo named by
        // the signal is announced.
        QObject::connect(m_faceFinder.get(), &TFaceFinder::facesFound, m_faceFinder.get(), [this](const QString& path) {
            UpdateFaces();
            if (TThumbData* photo = m_photos.Find(path))
                emit m_events.photoChanged(photo);
        });
    }
    return *m_faceFinder;
}

void TZelvioDoc::UpdateFaces()
{
    for (int i = 0; i < m_photos.GetSize(); ++i)
        UpdateFacesOf(*m_photos.GetAt(i));
}

void TZelvioDoc::UpdateFacesOf(TThumbData& photo)
{
    if (!m_faceAwareCrop) {
        // With the option off, known faces are dropped from every photo that has edits.
        if (photo.Edits)
            photo.Edits->Faces.reset();
        return;
    }
    // Faces already known are kept, and the finder is not asked again.
    if (photo.Edits && photo.Edits->Faces)
        return;
    // The user's file: WorkPath names a prepared copy while sending.
    if (std::optional<TFaces> faces = faceFinder().Cached(photo.Path))
        photo.GetEdits()->Faces = std::make_shared<const TFaces>(std::move(*faces));
    else
        faceFinder().Request(photo.Path);
}

void TZelvioDoc::SettleFaces()
{
    if (!m_faceAwareCrop)
        return;
    // The first pass requests the missing faces. After the finder has finished, the second pass
    // takes up the faces found meanwhile.
    UpdateFaces();
    faceFinder().WaitIdle();
    UpdateFaces();
}

_OrderTotals TZelvioDoc::ComputeTotals(bool removeEmpty)
{
    _OrderTotals totals;
    // The total starts at the session opening price.
    totals.price = float(m_sessionOpenPrice);
    // The loop runs backwards, so RemovePhoto(i) shifts only photos that were already visited.
    for (int i = m_photos.GetSize() - 1; i >= 0; --i) {
        TThumbData* photo = m_photos.GetAt(i);
        bool hasPrints = false;
        intptr_t position = photo->GetFirstFormatPosition();
        while (position != 0) {
            int format = 0;
            int quantity = 0;
            photo->GetNextFormat(position, format, quantity);
            // GetNextFormat has already moved the position on, so skipping here cannot loop
            // forever.
            if (quantity <= 0)
                continue;
            hasPrints = true;
            totals.prints += quantity;
            // A saved order may name formats the current price list no longer has.
            if (m_priceList.IsValidIndex(format))
                totals.price += float(quantity) * m_priceList.GetAt(format).GetUnitPrice(m_photos.GetFormatTotal(format));
        }
        // Photos without prints are removed only when asked to and only when an order view exists.
        if (!hasPrints && removeEmpty && m_events.HasOrderView())
            RemovePhoto(i);
    }
    totals.bytes = m_photos.TotalSize;
    UpdateFaces();
    emit m_events.totalsChanged(totals);
    return totals;
}

void TZelvioDoc::RemovePhoto(int index)
{
    const TThumbData* photo = m_photos.GetAt(index);
    if (!photo)
        return;
    // The signal goes out before the removal, so listeners still see a valid photo.
    emit m_events.photoAboutToBeRemoved(photo);
    m_photos.RemoveAt(index);
}

void TZelvioDoc::RemoveAllPhotos()
{
    for (int i = 0; i < m_photos.GetSize(); ++i)
        emit m_events.photoAboutToBeRemoved(m_photos.GetAt(i));
    m_photos.RemoveAll();
}

bool TZelvioDoc::SetQuantity(const QString& path, int format, int quantity)
{
    TThumbData* photo = m_photos.Find(path);
    if (!photo) {
        // An unknown path is added first; a negative index means the file could not be added, and
        // nothing changes.
        const int index = m_photos.AddFile(path);
        if (index < 0)
            return false;
        photo = m_photos.GetAt(index);
        // Asked for before a grid shows it, so that its loader's decode
        // serves the finder.
        UpdateFacesOf(*photo);
        emit m_events.photoAdded(index);
    }
    photo->SetQuantity(format, quantity);
    // The format's total across photos is recounted after every change.
    m_photos.CountFormat(format);
    emit m_events.photoChanged(photo);
    return true;
}

void TZelvioDoc::RecountFormats()
{
    // Formats that had totals are included, so a format no photo holds any more is recounted too.
    QSet<int> formats;
    for (auto it = m_photos.QuantityTotals.cbegin(); it != m_photos.QuantityTotals.cend(); ++it)
        formats.insert(it.key());
    for (int i = 0; i < m_photos.GetSize(); ++i) {
        const TThumbData* photo = m_photos.GetAt(i);
        intptr_t position = photo->GetFirstFormatPosition();
        while (position != 0) {
            int format = 0;
            int quantity = 0;
            photo->GetNextFormat(position, format, quantity);
            formats.insert(format);
        }
    }
    for (int format : formats)
        m_photos.CountFormat(format);
}

QString TZelvioDoc::PointsText(int points, const QString& currency)
{
    // Each point is worth 0.1: 125 points give "125pkt = 12.50" followed by the currency name.
    return QString::asprintf("%dpkt = %.2f", points, points * 0.1) + currency;
}

QString TZelvioDoc::PointsText()
{
    return PointsText(m_clientInfo.punkty, GetCurrencyName());
}

TSendQueue& TZelvioDoc::SendQueue()
{
    // The queue takes the working folder at its first use; later calls to SetWorkingFolder do not
    // reach it.
    if (!m_sendQueue)
        m_sendQueue = std::make_unique<TSendQueue>(m_workingFolder);
    return *m_sendQueue;
}

DispatchOutcome TZelvioDoc::SendOrder(int number, _DispatchSeams seams)
{
    return TOrderDispatch(*this, std::move(seams)).SendOrder(number);
}

void TZelvioDoc::SetAccount(const QString& login, const QString& password)
{
    // Only a new login is announced; a changed password alone emits nothing.
    const bool changed = login != m_login;
    m_login = NonNull(login);
    m_password = NonNull(password);
    if (changed)
        emit m_events.loginChanged(m_login);
}

void TZelvioDoc::SetClientInfo(const _ClientInfo& info)
{
    m_clientInfo = info;
    emit m_events.pointsChanged(PointsText());
}

void TZelvioDoc::RefreshClient(TServerConnector& connector)
{
    // Offline with a login, nothing is asked: the points held now are announced again.
    if (Offline() && !m_login.isEmpty()) {
        emit m_events.pointsChanged(PointsText());
        return;
    }
    if (m_login.isEmpty())
        m_clientInfo.punkty = connector.ConfigValue("CLIENT_START_POINTS").ToInt();
    else
        connector.GetClientInfo(m_login, m_password, m_clientInfo);
    emit m_events.pointsChanged(PointsText());
}

void TZelvioDoc::Reconnected(TServerConnector& connector)
{
    TPriceList fresh;
    QString promo = m_promoCode;
    const bool priced = connector.GetPrices(m_login, m_password, promo, fresh,
                                            m_labId != 0 ? QString::number(m_labId) : QString()) &&
                        fresh.GetSize() == m_priceList.GetSize();
    // The photos hold formats by their place in the list: only a list of
    // the same formats in the same places can take the old one's.
    bool same = priced;
    // The list is replaced only when every index has the same formatId. A list whose first two
    // formats have swapped places keeps the old prices.
    for (int i = 0; same && i < fresh.GetSize(); ++i)
        same = fresh.GetAt(i).formatId == m_priceList.GetAt(i).formatId;
    if (same)
        m_priceList = std::move(fresh);
    RefreshClient(connector);
    // Totals are recomputed without removing any photos.
    ComputeTotals(false);
}

void TZelvioDoc::SetWorkingFolder(const QString& folder)
{
    m_workingFolder = folder;
    // The order file lives in the working folder and is cleared together with it.
    m_orderFilePath = folder.isEmpty() ? QString() : folder + QStringLiteral("/Order.xml");
}

void TZelvioDoc::RestorePreparedPhotos()
{
    for (int i = 0; i < m_photos.GetSize(); ++i)
        m_photos.GetAt(i)->RestoreFormats();
}

void TZelvioDoc::SetMainWindowVisible(bool visible)
{
    emit m_events.mainWindowVisibilityRequested(visible);
}

void TZelvioDoc::OrderReset()
{
    emit m_events.orderReset();
}

void TZelvioDoc::PhotoEdited(const TThumbData& photo)
{
    // The preview edits a copy that shares the order photo's record: the
    // views know the order's own item.
    if (const TThumbData* inOrder = m_photos.Find(photo.WorkPath))
        emit m_events.photoChanged(inOrder);
}

void TZelvioDoc::SetCropRect(TThumbData& photo, int format, const TRect& crop)
{
    // The photo is announced only when ApplyCropRect reports that it applied the crop.
    if (ApplyCropRect(photo, format, crop))
        PhotoEdited(photo);
}

void TZelvioDoc::AddRedEyeRect(TThumbData& photo, const TRect& box)
{
    ApplyRedEyeRect(photo, box);
    PhotoEdited(photo);
}

void TZelvioDoc::SetColors(TThumbData& photo, const TColorLevels& levels)
{
    ApplyColors(photo, levels);
    PhotoEdited(photo);
}

void TZelvioDoc::ResetEdits(TThumbData& photo)
{
    photo.ResetEdits();
    PhotoEdited(photo);
}

} // namespace zv
