/*
 * Loads the operator's data folder into a LabData. config.ini is read by a small INI reader into
 * sections of key/value maps, and seven tab-separated tables are read by ReadTable into rows that
 * map header names to cells. Each cell is trimmed and then unescaped. Load reads the tables in a
 * fixed order and stops at the first one that fails, so error names only that file. EscapeCell and
 * UnescapeCell are inverses, which keeps tabs, line breaks and a leading '#' inside one cell.
 */
#include "labserver/lab_data.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace labserver {

// Each character is visited once, so the backslashes added here are never escaped again. A tab
// becomes backslash plus 't', and "#x" becomes "\#x".
QString EscapeCell(const QString& text)
{
    QString out;
    // A line starting with '#' is a comment to the reader; a cell (a file
    // name, say) that starts with one must not hide its whole row.
    if (text.startsWith(u'#'))
        out += u'\\';
    for (QChar c : text) {
        if (c == u'\\')
            out += u"\\\\";
        else if (c == u'\t')
            out += u"\\t";
        else if (c == u'\n')
            out += u"\\n";
        else if (c == u'\r')
            out += u"\\r";
        else
            out += c;
    }
    return out;
}

// A backslash followed by any character other than t, n or r yields that character, so "\#x" gives
// "#x" and "\\\\" gives one backslash. A lone backslash at the end of the text is kept as it is.
QString UnescapeCell(const QString& text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\\' && i + 1 < text.size()) {
            const QChar n = text[++i];
            out += n == u't' ? QChar(u'\t') : n == u'n' ? QChar(u'\n') : n == u'r' ? QChar(u'\r') : n;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::vector<QMap<QString, QString>>> ReadTable(const QString& path, QString& error, bool comments)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = path + ": " + file.errorString();
        return std::nullopt;
    }
    QTextStream in(&file);
    QStringList header;
    std::vector<QMap<QString, QString>> rows;
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine();
        ++lineNo;
        // A whitespace-only line is skipped. A comment needs '#' in the very first column, and an
        // escaped cell starts with a backslash, so it is never taken for a comment.
        if (line.trimmed().isEmpty() || (comments && line.startsWith(u'#')))
            continue;
        // The line is split before unescaping, so an escaped tab stays inside its cell.
        const QStringList cells = line.split(u'\t');
        // The first line that is not skipped is the header, even when it is the only line. A file
        // with no rows yields an empty vector, not an error.
        if (header.isEmpty()) {
            header = cells;
            continue;
        }
        // Fewer cells than the header is allowed. For example, with three header names the row
        // "a<TAB>b" gets an empty third value.
        if (cells.size() > header.size()) {
            error = QStringLiteral("%1:%2: %3 cells, header has %4").arg(path).arg(lineNo).arg(cells.size()).arg(header.size());
            return std::nullopt;
        }
        QMap<QString, QString> row;
        for (qsizetype i = 0; i < header.size(); ++i)
            row[header[i].trimmed()] = i < cells.size() ? UnescapeCell(cells[i].trimmed()) : QString();
        rows.push_back(row);
    }
    return rows;
}

namespace {

// INI: [section] lines, key=value lines, ';' and '#' comments. Keys outside
// a section land in section "".
std::optional<QMap<QString, QMap<QString, QString>>> ReadIni(const QString& path, QString& error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
        error = path + ": " + file.errorString();
        return std::nullopt;
    }
    QTextStream in(&file);
    QMap<QString, QMap<QString, QString>> out;
    QString section;
    int lineNo = 0;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        ++lineNo;
        if (line.isEmpty() || line.startsWith(u';') || line.startsWith(u'#'))
            continue;
        // A line in brackets switches the section. Every key=value line after it belongs to that
        // section until the next header.
        if (line.startsWith(u'[') && line.endsWith(u']')) {
            section = line.mid(1, line.size() - 2).trimmed();
            continue;
        }
        const qsizetype eq = line.indexOf(u'=');
        // A line with no '=' or with an empty key is an error. Only the first '=' splits the line,
        // so a value may itself contain '='. A repeated key keeps its last value.
        if (eq <= 0) {
            error = QStringLiteral("%1:%2: expected key=value").arg(path).arg(lineNo);
            return std::nullopt;
        }
        out[section][line.left(eq).trimmed()] = line.mid(eq + 1).trimmed();
    }
    return out;
}

} // namespace

std::optional<LabData> LabData::Load(const QString& folder, QString& error)
{
    LabData d;
    // The absolute path is stored, and every later file path, here and in the request handler, is
    // built from it.
    d.folder = QDir(folder).absolutePath();
    const auto path = [&](const char* name) { return d.folder + u'/' + QLatin1String(name); };

    const auto ini = ReadIni(path("config.ini"), error);
    if (!ini)
        return std::nullopt;
    d.config = ini->value(QStringLiteral("config"));
    const auto server = ini->value(QStringLiteral("server"));
    d.priceListId = server.value(QStringLiteral("price_list_id"), QStringLiteral("1"));
    d.bannerLink = server.value(QStringLiteral("banner_link"), QStringLiteral("{base}pages/banner.html"));
    const auto update = ini->value(QStringLiteral("update"));
    // A build that is missing or not a number becomes 0.
    d.update.build = update.value(QStringLiteral("build"), QStringLiteral("0")).toInt();
    d.update.fileName = update.value(QStringLiteral("file"));
    const QString packets = update.value(QStringLiteral("packets"));
    if (!packets.isEmpty())
        for (const QString& p : packets.split(u',', Qt::SkipEmptyParts))
            d.update.packets << p.trimmed();
    const auto module = ini->value(QStringLiteral("module"));
    d.module.fileName = module.value(QStringLiteral("file"));
    d.module.path = module.value(QStringLiteral("path"));

    const auto table = [&](const char* name) { return ReadTable(path(name), error); };
    const auto prices = table("prices.tsv");
    // Each table is read only if the one before it succeeded. After a failure every later result
    // is nullopt, so checking accounts alone catches any failure, and error still holds the first
    // message.
    const auto labs = prices ? table("labs.tsv") : std::nullopt;
    const auto payments = labs ? table("payments.tsv") : std::nullopt;
    const auto crops = payments ? table("crops.tsv") : std::nullopt;
    const auto papers = crops ? table("papers.tsv") : std::nullopt;
    const auto promotions = papers ? table("promotions.tsv") : std::nullopt;
    const auto accounts = promotions ? table("accounts.tsv") : std::nullopt;
    if (!accounts)
        return std::nullopt;
    // A column missing from a file reads as an empty string.
    for (const auto& r : *prices)
        d.prices.push_back({r["id"], r["format_id"], r["name"], r["width"], r["height"], r["isdefault"],
                            r["minquant"], r["maxquant"], r["price"]});
    for (const auto& r : *labs)
        d.labs.push_back({r["id"], r["name"], r["miasto"], r["description"]});
    for (const auto& r : *payments) {
        Payment p{r["id"], r["name"], r["extengine"], r["add_price"], {}};
        const QString where = r["labs"];
        // An empty labs cell or "*" leaves the list empty, which means every lab.
        if (!where.isEmpty() && where != u"*")
            for (const QString& id : where.split(u',', Qt::SkipEmptyParts))
                p.labs << id.trimmed();
        d.payments.push_back(p);
    }
    for (const auto& r : *crops)
        d.crops.push_back({r["name"], r["code"]});
    for (const auto& r : *papers)
        d.papers.push_back({r["format_id"], r["name"]});
    for (const auto& r : *promotions)
        d.promotions.push_back({r["code"], r["lab_id"], r["percent"].toDouble()});
    for (const auto& r : *accounts)
        d.seedAccounts.push_back({r["id"], r["login"], r["password"], r["partner_id"], r["punkty"], r["imie"],
                                  r["nazwisko"], r["ulica"], r["kod"], r["miasto"], r["telefon"], r["komorka"],
                                  r["email"], r["firma"], r["nip"]});
    return d;
}

} // namespace labserver
