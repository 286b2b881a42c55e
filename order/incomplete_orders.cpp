#include "order/incomplete_orders.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "order/zelvio_doc.h"
#include "xml/xml_node.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace zv {

namespace {

constexpr int kFinishIncompleteQuestion = 32902;

QString MarkerPath(const QString& folder, int number)
{
    return folder + QLatin1Char('/') + QString::number(number) + QStringLiteral(".incomplete");
}

} // namespace

void MarkOrderIncomplete(const QString& workingFolder, int number, const QString& login)
{
    if (workingFolder.isEmpty() || number <= 0)
        return;
    QFile marker(MarkerPath(workingFolder, number));
    if (marker.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        marker.write(login.toUtf8());
        marker.flush();
    }
}

void MarkOrderFinished(const QString& workingFolder, int number)
{
    if (!workingFolder.isEmpty() && number > 0)
        QFile::remove(MarkerPath(workingFolder, number));
}

QList<int> IncompleteOrders(const QString& workingFolder, const QString& login)
{
    QList<int> numbers;
    if (workingFolder.isEmpty())
        return numbers;
    const QStringList markers = QDir(workingFolder).entryList({QStringLiteral("*.incomplete")}, QDir::Files);
    for (const QString& name : markers) {
        bool ok = false;
        const int number = QFileInfo(name).completeBaseName().toInt(&ok);
        if (!ok || number <= 0)
            continue;
        QFile marker(MarkerPath(workingFolder, number));
        if (!marker.open(QIODevice::ReadOnly) || QString::fromUtf8(marker.readAll()) != login)
            continue;
        if (QFileInfo::exists(workingFolder + QLatin1Char('/') + QString::number(number) + QStringLiteral(".xml")))
            numbers << number;
    }
    std::sort(numbers.begin(), numbers.end());
    return numbers;
}

void OfferIncompleteOrders(TZelvioDoc& doc, const _DispatchSeams& seams)
{
    if (doc.Login().isEmpty())
        return;
    for (const int number : IncompleteOrders(doc.WorkingFolder(), doc.Login())) {
        if (ShowMessage(LoadString(kFinishIncompleteQuestion, {QString::number(number)}), MsgIcon::Question,
                        MsgButtons::YesNo) != MsgResult::Yes)
            continue;
        TXmlNode document;
        if (!doc.LoadOrderFile(document, number))
            continue;
        doc.RemoveAllPhotos();
        doc.RestoreOrder(document, number);
        doc.SendOrder(number, seams);
    }
}

} // namespace zv
