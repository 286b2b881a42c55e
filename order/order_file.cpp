/*
 * Writes the order's photos to XML files in the working folder and reads them back into photos.
 * OrderDocument turns each photo into a Thumb element through MakeThumb, and SaveOrder,
 * SaveSendingOrder and SaveOrderFile write it with FileBytes and WriteAtomically. Number 0 means
 * the working order file and any other number a numbered file. Sending.xml holds the order being
 * sent: PromoteSendingOrder renames it to its numbered file, DropSendingOrder deletes it, and
 * RecoverSendingOrder folds a leftover one into the working file. LoadOrderFile parses a file with
 * its line ends stripped, and RestoreOrder builds photos from its Thumb elements, emptying the
 * document as it goes.
 */
#include "order/order_file.h"

#include "base/cp1250.h"
#include "base/message_box.h"
#include "base/string_table.h"
#include "order/zelvio_doc.h"
#include "photos/thumb_data.h"
#include "records/lenient_number.h"
#include "xml/xml_node.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace zv {

namespace order_file {

namespace {

QByteArray Number(int value)
{
    return QByteArray::number(value);
}

// "%f": six decimals, independent of the user's locale.
QByteArray Decimal(double value)
{
    return QByteArray::number(value, 'f', 6);
}

void AddAttr(TXmlNode& node, const char* name, const QByteArray& value)
{
    node.AddAttr(TXmlNode::MakeAttr(name, value));
}

// Edges are written by name and ReadEdges looks each one up by name, so their order in the file
// does not matter.
void AddEdges(TXmlNode& node, const TRect& rect)
{
    AddAttr(node, "Bottom", Number(rect.bottom));
    AddAttr(node, "Left", Number(rect.left));
    AddAttr(node, "Right", Number(rect.right));
    AddAttr(node, "Top", Number(rect.top));
}

} // namespace

_XmlParseInfo& ParseSettings()
{
    // The reply settings, with room for the program's own files: a reply's
    // bound would refuse a saved order of some 30 000 photos.
    static _XmlParseInfo info = [] {
        _XmlParseInfo i = _XmlParseInfo::Reply();
        // The static is built once and handed out by reference, so a change a caller makes to it
        // holds for every later parse of an order file.
        i.maxTreeBytes = 16 * kXmlReplyTreeBytes;
        return i;
    }();
    return info;
}

std::unique_ptr<TXmlNode> NewDocument()
{
    auto document = std::make_unique<TXmlNode>();
    document->Parse(QByteArrayView(kTemplate), _XmlParseInfo::Reply());
    return document;
}

// Example: C:\Photos\a.jpg is written as C:\\Photos\\a.jpg.
QByteArray DoubleBackslashes(QByteArrayView text)
{
    QByteArray out = text.toByteArray();
    out.replace("\\", "\\\\");
    return out;
}

std::unique_ptr<TXmlNode> MakeThumb(TThumbData& photo, const TPriceList& prices)
{
    // Each nullptr makes OrderDocument leave the photo out and report its path.
    if (photo.Path.isEmpty())
        return nullptr;
    // Line ends are dropped when the file is read back, so such a path would
    // come back as another one.
    if (photo.Path.contains(u'\r') || photo.Path.contains(u'\n'))
        return nullptr;
    const std::optional<QByteArray> path = cp1250::encode(photo.Path);

    auto thumb = TXmlNode::MakeChild("Thumb");
    if (path) {
        AddAttr(*thumb, "Path", DoubleBackslashes(*path));
    } else {
        // A path code page 1250 cannot hold travels as percent-encoded UTF-8
        // (plain ASCII); "Path" keeps the part it can hold for older readers.
        QByteArray lossy;
        // Each character is encoded on its own, and one without a code page 1250 form becomes an
        // underscore, so only those characters are lost.
        for (const QChar c : photo.Path)
            lossy += cp1250::encode(QStringView(&c, 1)).value_or(QByteArray("_"));
        AddAttr(*thumb, "Path", DoubleBackslashes(lossy));
        // Besides letters, digits and "-._~", slashes and colons stay unencoded; RestoreOrder
        // prefers PathUtf8 to Path when both are present.
        AddAttr(*thumb, "PathUtf8", photo.Path.toUtf8().toPercentEncoding("/:"));
    }

    intptr_t position = photo.GetFirstFormatPosition();
    while (position != 0) {
        int format = 0;
        int quantity = 0;
        photo.GetNextFormat(position, format, quantity);
        TXmlNode* info = thumb->AddChild(TXmlNode::MakeChild("FormatInfo"));
        AddAttr(*info, "Format", Number(format));
        AddAttr(*info, "Quantity", Number(quantity));
        // A format index the price list does not hold gets no size, so it can carry only the
        // customer's crop.
        const _format* size = prices.IsValidIndex(format) ? &prices.GetAt(format) : nullptr;
        const _FormatInfo* entry = photo.GetFormatInfo(format);
        // The customer's crop wins; otherwise CropToSend is asked for a crop at the format's width
        // and height, and when it gives none the format has no Kadr.
        if (entry && entry->HasCropRect)
            AddEdges(*info->AddChild(TXmlNode::MakeChild("Kadr")), entry->CropRect);
        else if (const auto faces = size ? photo.CropToSend(format, size->width, size->height) : std::nullopt)
            AddEdges(*info->AddChild(TXmlNode::MakeChild("Kadr")), *faces);
    }
    for (int i = 0; i < photo.GetRedEyeCount(); ++i)
        AddEdges(*thumb->AddChild(TXmlNode::MakeChild("RedEyeRect")), photo.GetRedEyeRect(i));

    // Colours are written for every photo, edited or not; reading them back sets only the values
    // that differ.
    TXmlNode* colors = thumb->AddChild(TXmlNode::MakeChild("Colors"));
    AddAttr(*colors, "R", Number(photo.GetCyanRed()));
    AddAttr(*colors, "G", Number(photo.GetMagentaGreen()));
    AddAttr(*colors, "B", Number(photo.GetYellowBlue()));
    AddAttr(*colors, "Contrast", Decimal(photo.GetContrast()));
    AddAttr(*colors, "Brightness", Decimal(photo.GetBrightness()));
    return thumb;
}

QByteArray FileBytes(const TXmlNode& document)
{
    // ReadJoinedLines strips every CR and LF, so the widened line ends never reach the parser.
    QByteArray text = document.Write(_XmlWriteOptions::OrderFile());
    text.replace("\n", "\r\n");
    return text;
}

bool WriteAtomically(const QString& path, QByteArrayView bytes)
{
    // An empty path, such as a numbered file with no working folder, fails without touching the
    // disk.
    if (path.isEmpty())
        return false;
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "order file: cannot open" << path << file.errorString();
        return false;
    }
    // Data is flushed and synced before commit renames the temporary file over path, so the rename
    // exposes only a complete file; on a failure here cancelWriting keeps the old file as it was.
    if (file.write(bytes.data(), bytes.size()) != bytes.size() || !file.flush() || ::fsync(file.handle()) != 0) {
        qWarning() << "order file: cannot write" << path << file.errorString();
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        qWarning() << "order file: cannot replace" << path << file.errorString();
        return false;
    }
    return true;
}

void SyncFolder(const QString& folder)
{
    // A rename or removal is durable only once its folder is.
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

std::optional<QByteArray> ReadJoinedLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray text = file.readAll();
    if (file.error() != QFileDevice::NoError)
        return std::nullopt;
    // Line ends inside attribute values go too, not only those between elements.
    text.replace("\r", "");
    text.replace("\n", "");
    return text;
}

} // namespace order_file

namespace {

bool NameIsNoCase(const TXmlNode& node, const char* name)
{
    return node.type == XmlNodeType::Element && node.name.compare(name, Qt::CaseInsensitive) == 0;
}

// Reads the present edges into rect; missing ones keep their value.
void ReadEdges(const TXmlNode& node, TRect& rect)
{
    if (auto v = node.AttrValue("Bottom"))
        rect.bottom = LenientInt(*v);
    if (auto v = node.AttrValue("Left"))
        rect.left = LenientInt(*v);
    if (auto v = node.AttrValue("Right"))
        rect.right = LenientInt(*v);
    if (auto v = node.AttrValue("Top"))
        rect.top = LenientInt(*v);
}

void ReadPhoto(const TXmlNode& thumb, TThumbData& photo)
{
    // Edges a rectangle leaves out are those of the one read before it.
    TRect last;
    // Example: a full Kadr followed by a RedEyeRect holding only Left and Top gives a red eye
    // whose Right and Bottom are the crop's.
    for (const auto& child : thumb.children) {
        if (NameIsNoCase(*child, "FormatInfo")) {
            const auto format = child->AttrValue("Format");
            const auto quantity = child->AttrValue("Quantity");
            if (format && quantity)
                photo.SetQuantity(LenientInt(*format), LenientInt(*quantity));
            // The Kadr is read into last even when no entry takes it, so it still supplies edges
            // to the next rectangle.
            if (const TXmlNode* kadr = child->FindChild("Kadr")) {
                ReadEdges(*kadr, last);
                if (_FormatInfo* entry = format ? photo.GetFormatInfo(LenientInt(*format)) : nullptr) {
                    entry->CropRect = last;
                    entry->HasCropRect = true;
                }
            }
        } else if (NameIsNoCase(*child, "Colors")) {
            // Only values that differ from the photo's own are set: every
            // setter marks the photo edited, and an unedited photo must go
            // to the laboratory as the user's file, not re-encoded.
            if (auto v = child->AttrValue("R"); v && LenientInt(*v) != photo.GetCyanRed())
                photo.SetCyanRed(LenientInt(*v));
            if (auto v = child->AttrValue("G"); v && LenientInt(*v) != photo.GetMagentaGreen())
                photo.SetMagentaGreen(LenientInt(*v));
            if (auto v = child->AttrValue("B"); v && LenientInt(*v) != photo.GetYellowBlue())
                photo.SetYellowBlue(LenientInt(*v));
            if (auto v = child->AttrValue("Contrast"); v && LenientDouble(*v) != photo.GetContrast())
                photo.SetContrast(LenientDouble(*v));
            if (auto v = child->AttrValue("Brightness"); v && LenientDouble(*v) != photo.GetBrightness())
                photo.SetBrightness(LenientDouble(*v));
        } else if (NameIsNoCase(*child, "RedEyeRect")) {
            ReadEdges(*child, last);
            photo.AddRedEyeRect(last.left, last.top, last.right, last.bottom);
        }
    }
}

} // namespace

QString TZelvioDoc::OrderFilePathFor(int number) const
{
    // Example: number 57 gives "<folder>/57.xml"; without a working folder a numbered path is
    // empty.
    if (number == 0)
        return m_orderFilePath;
    if (m_workingFolder.isEmpty())
        return QString();
    return m_workingFolder + QLatin1Char('/') + QString::number(number) + QStringLiteral(".xml");
}

std::unique_ptr<TXmlNode> TZelvioDoc::OrderDocument(QString& errors)
{
    std::unique_ptr<TXmlNode> document = order_file::NewDocument();
    // A refused photo is left out and adds one line of string 32865 with its path; the document
    // still holds all the others.
    for (int i = 0; i < m_photos.GetSize(); ++i) {
        TThumbData* photo = m_photos.GetAt(i);
        if (std::unique_ptr<TXmlNode> thumb = order_file::MakeThumb(*photo, m_priceList))
            document->AddChild(std::move(thumb));
        else
            errors += LoadString(32865, {photo->Path}) + QLatin1Char('\n');
    }
    return document;
}

bool TZelvioDoc::SaveOrder(int number)
{
    QString errors;
    const std::unique_ptr<TXmlNode> document = OrderDocument(errors);
    // The warning comes first; the file is then written anyway, without the photos it lists.
    if (!errors.isEmpty())
        ShowMessage(errors, MsgIcon::Warning);
    return SaveOrderFile(*document, number);
}

QString TZelvioDoc::SendingOrderFilePath() const
{
    return m_workingFolder.isEmpty() ? QString() : m_workingFolder + QStringLiteral("/Sending.xml");
}

bool TZelvioDoc::SaveSendingOrder(bool reportUnsaved)
{
    QString errors;
    const std::unique_ptr<TXmlNode> document = OrderDocument(errors);
    // reportUnsaved decides only the warning; the file is written either way.
    if (reportUnsaved && !errors.isEmpty())
        ShowMessage(errors, MsgIcon::Warning);
    return order_file::WriteAtomically(SendingOrderFilePath(), order_file::FileBytes(*document));
}

bool TZelvioDoc::PromoteSendingOrder(int number)
{
    const QString from = SendingOrderFilePath();
    const QString to = OrderFilePathFor(number);
    // Number 0 is refused, so this rename never lands on the working order file.
    if (from.isEmpty() || to.isEmpty() || number == 0 || !QFileInfo::exists(from))
        return false;
    // rename replaces an existing target in one step, so the numbered file is either its old
    // content or the whole sent order.
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
        qWarning() << "order file: cannot rename" << from << "to" << to;
        return false;
    }
    order_file::SyncFolder(m_workingFolder);
    return true;
}

void TZelvioDoc::DropSendingOrder()
{
    const QString path = SendingOrderFilePath();
    if (!path.isEmpty() && QFileInfo::exists(path)) {
        QFile::remove(path);
        order_file::SyncFolder(m_workingFolder);
    }
}

void TZelvioDoc::RecoverSendingOrder()
{
    const QString pending = SendingOrderFilePath();
    if (pending.isEmpty() || !QFileInfo::exists(pending))
        return;
    const std::optional<QByteArray> text = order_file::ReadJoinedLines(pending);
    TXmlNode sending;
    // An unreadable Sending.xml stays where it is, so a later call finds it again.
    if (!text || !sending.Parse(*text, order_file::ParseSettings()).has_value()) {
        qWarning() << "order file: the order being sent cannot be read, kept as" << pending;
        return;
    }
    if (sending.ChildCount() == 0) {
        DropSendingOrder();
        return;
    }
    // A saved working order stays: the unsent one joins it.
    if (QFileInfo::exists(m_orderFilePath)) {
        const std::optional<QByteArray> savedText = order_file::ReadJoinedLines(m_orderFilePath);
        TXmlNode working;
        if (!savedText || !working.Parse(*savedText, order_file::ParseSettings()).has_value()) {
            qWarning() << "order file: the saved order cannot be read; the order being sent is kept as" << pending;
            return;
        }
        // The sending order's elements go after the working order's; the moved-from entries are
        // then cleared so sending keeps no empty children.
        for (auto& thumb : sending.children)
            working.AddChild(std::move(thumb));
        sending.children.clear();
        // Sending.xml is deleted only once the merged file is written, so a failed save leaves
        // both files.
        if (SaveOrderFile(working, 0))
            DropSendingOrder();
    } else if (SaveOrderFile(sending, 0)) {
        DropSendingOrder();
    }
}

bool TZelvioDoc::SaveOrderFile(const TXmlNode& document, int number)
{
    return order_file::WriteAtomically(OrderFilePathFor(number), order_file::FileBytes(document));
}

bool TZelvioDoc::LoadOrderFile(TXmlNode& document, int number)
{
    const QString path = OrderFilePathFor(number);
    if (path.isEmpty() || !QFileInfo::exists(path))
        return false;
    const std::optional<QByteArray> text = order_file::ReadJoinedLines(path);
    if (!text)
        return false;
    return document.Parse(*text, order_file::ParseSettings()).has_value() && document.ChildCount() > 0;
}

bool TZelvioDoc::RestoreOrder(TXmlNode& document, int number)
{
    QString errors;
    // Walks backwards because each child is removed once handled, which leaves lower indices in
    // place; the last Thumb is thus added first.
    for (int i = document.ChildCount() - 1; i >= 0; --i) {
        TXmlNode* child = document.ChildAt(i);
        if (NameIsNoCase(*child, "Thumb")) {
            const std::optional<QByteArray> utf8 = child->AttrValue("PathUtf8");
            // PathUtf8 holds the exact path; without it Path is decoded from code page 1250.
            const QString path = utf8 ? QString::fromUtf8(QByteArray::fromPercentEncoding(*utf8))
                                      : cp1250::decode(child->AttrValue("Path").value_or(QByteArray()));
            if (path.isEmpty()) {
                // Nothing to restore, and nothing to report.
            } else if (!QFileInfo(path).isFile()) {
                errors += LoadString(32808, {path}) + QLatin1Char('\n');
            } else {
                auto photo = std::make_unique<TThumbData>(path);
                ReadPhoto(*child, *photo);
                // m_photos takes the photo only when Add returns an index; otherwise the
                // unique_ptr deletes it.
                if (m_photos.Add(photo.get()) >= 0)
                    photo.release();
            }
        }
        // Every child, Thumb or not, leaves the document, so it ends empty.
        document.RemoveChild(child);
    }
    // Restored quantities were set on the photos; the order's totals follow.
    RecountFormats();
    emit m_events.orderReset();
    // Emptying the working file for a sent order would lose a saved one.
    if (number == 0)
        SaveOrderFile(document, 0);
    if (!errors.isEmpty())
        ShowMessage(errors, MsgIcon::Warning);
    emit m_events.showOrderContentsRequested();
    return true;
}

} // namespace zv
