#pragma once

#include "order/dispatch.h"
#include "order/doc_seams.h"
#include "order/order_events.h"
#include "order/send_queue.h"
#include "photos/photo_editor.h"
#include "photos/thumbs_array.h"
#include "records/client_info.h"
#include "records/price_list.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace zv {

class Settings;
class TFaceFinder;
class TKeptReplies;
class TServerConnector;
class TXmlNode;

// The order's figures as ComputeTotals gives them.
struct _OrderTotals {
    qint64 bytes = 0;
    int32_t prints = 0;
    float price = 0;
};

// The application's single document: the order being built, the login, the
// laboratory's price list, the client record and the order file. Window
// thread only. Dialogs come from the dialog factory and message boxes from
// their seam; the windows that show the order follow events(). So the whole
// start of work runs without a window.
class TZelvioDoc final : public IPhotoEditor {
public:
    // Starts the imaging library; the destructor shuts it down and unloads it.
    TZelvioDoc();
    ~TZelvioDoc() override;
    TZelvioDoc(const TZelvioDoc&) = delete;
    TZelvioDoc& operator=(const TZelvioDoc&) = delete;

    // What changes in the order, for the windows that show it. Only the
    // document emits these: its methods are the one way to change the order.
    const TOrderEvents& events() const { return m_events; }

    // The settings the login is remembered in; null: the user's settings.
    void SetSettings(Settings* settings) { m_settings = settings; }
    // The folder the working folder is made in; a null text (the default)
    // asks the system for the user's documents folder.
    void SetDocumentsFolder(const QString& folder) { m_documentsFolder = folder; }

    // The server did not answer the start's probe: the start of work runs
    // on the laboratory's data kept from the last time (no advertisement,
    // the login taken as given, to be checked when the order goes out), or,
    // with nothing kept, says so and goes on without a price list.
    // The start found the server at serverAddress silent: the customer is
    // told, and orders on the laboratory's data kept from before, if any.
    void SetStartOffline(bool offline, const QString& serverAddress)
    {
        m_startOffline = offline;
        m_serverAddress = serverAddress;
    }
    // Working on the kept data: orders wait in the send queue until the
    // server answers. Ends when the queue finds the server.
    bool Offline() const;
    // "bez połączenia, ceny z 12.12.2026" while offline; empty otherwise.
    QString OfflineText() const;

    // The start of work: advertisement, login, configuration values, pickup
    // point, price list, remembered login, working folder. False (after
    // message 32861) only when the working folder cannot be made; the
    // program then ends.
    bool OnNewDocument();

    // Prints, price (open price plus each entry priced by its format's tier
    // for the format's total over the whole order) and bytes. Entries whose
    // format lies outside the price list count as prints but are not priced.
    // With removeEmpty and a view of the order (TOrderEvents::HasOrderView),
    // photos without any print leave the order. Emits totalsChanged: a slot
    // of it must not call ComputeTotals again.
    _OrderTotals ComputeTotals(bool removeEmpty);
    // Sets the quantity of the order's photo for path in format, adding the
    // photo first when it is not in the order; recounts the format's total.
    // False when the photo is not in the order and its file cannot be added.
    bool SetQuantity(const QString& path, int format, int quantity);
    // Removes the photo at index from the order, telling the views first.
    void RemovePhoto(int index);
    // Removes every photo, telling the views first.
    void RemoveAllPhotos();
    // Recounts the order's per-format totals for every format in use.
    void RecountFormats();
    // The client's points and their money value: "%dpkt = %.2f%s".
    QString PointsText();
    static QString PointsText(int points, const QString& currency);

    // Order file. number 0 is the working order (orderFilePath), any other
    // number the sent order "<number>.xml" in the working folder.
    // SaveOrder writes the order's photos; a photo that cannot be written
    // (no path, a path code page 1250 cannot hold) is left out and named in
    // one message (32865). False when the file could not be written.
    bool SaveOrder(int number);
    // Writes the document's text atomically (temporary file, flushed, then
    // renamed over the old one). Silent; false when nothing was written.
    bool SaveOrderFile(const TXmlNode& document, int number);
    // Fills document from the file; true when it existed, parsed and its
    // root has at least one child.
    bool LoadOrderFile(TXmlNode& document, int number);
    // Rebuilds photos from a document loaded from the file of number, last
    // entry first, reports the missing files in one message (32808 each) and
    // switches the view to the order contents. A restored working order
    // (number 0) is rewritten without its photos, so it is not offered
    // again; a sent order's file and the saved working order stay as they are.
    bool RestoreOrder(TXmlNode& document, int number = 0);
    // Prepares and sends the order: number 0 as a new order, another number
    // the files that order on the server still lacks. Reports to the user.
    DispatchOutcome SendOrder(int number, _DispatchSeams seams = {});

    // The file of an order number.
    QString OrderFilePathFor(int number) const;

    // The order being sent is kept on disk ("Sending.xml" in the working
    // folder) from before it is opened on the server until its number is
    // known, so that a crash meanwhile loses nothing.
    QString SendingOrderFilePath() const;
    // Writes the order as it is now to that file, atomically. With
    // reportUnsaved, photos that cannot be written are named as SaveOrder
    // does. False when nothing was written.
    bool SaveSendingOrder(bool reportUnsaved);
    // The order was opened under number: the kept copy becomes its
    // sent-order file. False when there was no copy to rename.
    bool PromoteSendingOrder(int number);
    // Removes the kept copy (the order did not go out, or it has its file).
    void DropSendingOrder();
    // Start of work: an order whose number never arrived joins the working
    // order file, to be offered like the saved order.
    void RecoverSendingOrder();

    // Face-aware default crops: on, the order's photos have their faces
    // found off the window thread and their default crops slide to hold
    // them; off (the document's default), every default crop is centred.
    // The shell sets it from the settings.
    void SetFaceAwareCrop(bool on);
    bool FaceAwareCrop() const { return m_faceAwareCrop; }
    // Gives the order's photos the faces known for their files and asks
    // for those not found yet; with the face-aware crop off, takes them
    // away. Runs with every change of the order.
    void UpdateFaces();
    // Waits, windows alive, until every photo of the order has its faces
    // (the dispatch, so that a print never depends on the finder's pace).
    void SettleFaces();
    // Finds the faces of the order's photos; the grids' loaders hand it
    // their small decodes. Made on first need.
    TFaceFinder& faceFinder();

    // The order.
    TThumbsArray& photos() { return m_photos; }
    const TThumbsArray& photos() const { return m_photos; }
    TPriceList& priceList() { return m_priceList; }
    const TPriceList& priceList() const { return m_priceList; }

    // Empty login: working without logging in.
    const QString& Login() const { return m_login; }
    const QString& Password() const { return m_password; }
    const QString& PromoCode() const { return m_promoCode; }
    // The folder "Zelvio" in the user's documents (empty when there is
    // none) and the working order's file in it.
    const QString& WorkingFolder() const { return m_workingFolder; }
    const QString& OrderFilePath() const { return m_orderFilePath; }
    // The fixed charge added once to every order.
    double SessionOpenPrice() const { return m_sessionOpenPrice; }
    const _ClientInfo& ClientInfo() const { return m_clientInfo; }
    // The pickup point chosen at start; 0 when none was.
    int32_t LabId() const { return m_labId; }

    // The user's account: a login made while sending, or a test's. Tells
    // the views when the login changes.
    void SetAccount(const QString& login, const QString& password);
    // The client record as fetched; tells the views the points.
    void SetClientInfo(const _ClientInfo& info);
    // The client's points afresh: the starting points when not logged in,
    // else the record from the server. Tells the views the points.
    void RefreshClient(TServerConnector& connector);
    // The server answers again after a start without it: the prices kept
    // from an earlier run give way to its own, so an order made from now on
    // is opened with them, and the client's record is asked afresh.
    void Reconnected(TServerConnector& connector);
    // Makes folder the working folder, the working order's file in it.
    void SetWorkingFolder(const QString& folder);
    void SetSessionOpenPrice(double price) { m_sessionOpenPrice = price; }
    void SetLabId(int32_t id) { m_labId = id; }

    // Preparing to send changes the order's own photos in three ways, and
    // only these: SaveFormats keeps their entries before the crops are
    // scaled for the printer, WorkPath names the print file written for
    // the upload, DisplayName becomes the upload name. (The print file's
    // JPEG quality goes into the job, never onto the photo.) This is the
    // way back for a photo that stays in the order after a cancel or a
    // failed opening: its own file and its saved entries again; the upload
    // name stays, as the next send makes it again from it.
    void RestorePreparedPhotos();
    // Sending hides the main window while its progress window runs.
    void SetMainWindowVisible(bool visible);
    // The orders on their way up, kept in the working folder (made on first use).
    TSendQueue& SendQueue();
    // The order was replaced or its photos went back to their own files:
    // the views take it again.
    void OrderReset();

    // Preview edits: each changes photo (the order's photo, or a copy that
    // shares its record) and emits photoChanged for the order's photo.
    void SetCropRect(TThumbData& photo, int format, const TRect& crop) override;
    void AddRedEyeRect(TThumbData& photo, const TRect& box) override;
    void SetColors(TThumbData& photo, const TColorLevels& levels) override;
    void ResetEdits(TThumbData& photo) override;

private:
    // UpdateFaces for one photo of the order.
    void UpdateFacesOf(TThumbData& photo);
    // The order file's document for the order's photos; photos that cannot
    // be written are named in errors.
    std::unique_ptr<TXmlNode> OrderDocument(QString& errors);
    void LoginLoop(TServerConnector& connector, ILoginDialog* dialog, _LoginFields& fields);
    void FetchPrices(TServerConnector& connector);
    void RememberLogin(const _LoginFields& fields);
    void KeepOrderCatalogue(TServerConnector& connector);
    bool MakeWorkingFolder();
    // "Zelvio" in the documents folder; empty without one.
    QString WorkingFolderPath() const;
    Settings& settings();

    void PhotoEdited(const TThumbData& photo);

    TThumbsArray m_photos;
    uintptr_t m_imagingToken = 0;
    QString m_login;
    QString m_password;
    QString m_promoCode;
    QString m_workingFolder;
    QString m_orderFilePath;
    double m_sessionOpenPrice = 0;
    bool m_faceAwareCrop = false;
    // Made on first need; uses the imaging library, so goes before it.
    std::unique_ptr<TFaceFinder> m_faceFinder;
    TPriceList m_priceList;
    _ClientInfo m_clientInfo;
    int32_t m_labId = 0;

    TOrderEvents m_events;
    Settings* m_settings = nullptr;
    std::unique_ptr<Settings> m_ownSettings;
    QString m_documentsFolder;
    bool m_startOffline = false;
    QString m_serverAddress; // the one that did not answer at start
    // The laboratory's data as last heard, in the working folder.
    std::unique_ptr<TKeptReplies> m_keptReplies;
    // Last: its worker stops first.
    std::unique_ptr<TSendQueue> m_sendQueue;
};

} // namespace zv
