/*
 * Parses the string table built into the program into an identifier-to-text map, once, on the
 * first lookup. It serves texts from that map, with printf-style placeholders filled by ready-made
 * strings. Parsing stops at the first bad line; the map keeps the lines before it and the error is
 * logged. LoadString then warns for each identifier the map lacks.
 */
#include "base/string_table.h"

#include <QDebug>
#include <QRegularExpression>

#include <cstddef>

namespace zv::resources {
extern const unsigned char kStringTable[];
extern const std::size_t kStringTableSize;
} // namespace zv::resources

namespace zv {
namespace {

bool unquote(QByteArrayView quoted, QByteArray& out)
{
    // Accepts exactly one double-quoted string. For example "a\tb" gives a, tab, b. A bare quote
    // inside, a lone trailing backslash or an unknown escape such as \x rejects the line.
    if (quoted.size() < 2 || quoted.front() != '"' || quoted.back() != '"')
        return false;
    out.clear();
    const QByteArrayView body = quoted.sliced(1, quoted.size() - 2);
    for (qsizetype i = 0; i < body.size(); ++i) {
        const char c = body[i];
        if (c == '"')
            return false; // an unescaped quote inside the text
        if (c != '\\') {
            out.append(c);
            continue;
        }
        if (++i == body.size())
            return false;
        switch (body[i]) {
        case 'n': out.append('\n'); break;
        case 'r': out.append('\r'); break;
        case 't': out.append('\t'); break;
        case '"': out.append('"'); break;
        case '\\': out.append('\\'); break;
        default: return false;
        }
    }
    return true;
}

const QHash<int, QString>& table()
{
    // The language runs this initialiser once, even when first calls come from several threads at
    // the same time.
    static const QHash<int, QString> t = [] {
        QHash<int, QString> parsed;
        QString error;
        if (!ParseStringTable(StringTableSource(), parsed, &error))
            qWarning().noquote() << "string table:" << error;
        return parsed;
    }();
    return t;
}

} // namespace

QByteArrayView StringTableSource()
{
    return QByteArrayView(reinterpret_cast<const char*>(resources::kStringTable),
                          static_cast<qsizetype>(resources::kStringTableSize));
}

bool ParseStringTable(QByteArrayView source, QHash<int, QString>& table, QString* error)
{
    auto fail = [error](int line, const char* what) {
        if (error)
            *error = QStringLiteral("line %1: %2").arg(line).arg(QLatin1String(what));
        return false;
    };
    int lineNo = 0;
    QByteArray text;
    while (!source.isEmpty()) {
        // Blank and comment lines are counted too, so an error names the line as it stands in the
        // source.
        ++lineNo;
        const qsizetype eol = source.indexOf('\n');
        QByteArrayView line = eol < 0 ? source : source.first(eol);
        source = eol < 0 ? QByteArrayView() : source.sliced(eol + 1);
        // Lines ending in CRLF are read the same as LF lines.
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() || line.front() == '#')
            continue;
        const qsizetype tab = line.indexOf('\t');
        // tab <= 0 rejects both a line without a tab and one whose identifier is empty.
        if (tab <= 0)
            return fail(lineNo, "expected identifier, tab, quoted text");
        bool ok = false;
        const int id = line.first(tab).toInt(&ok);
        // Identifiers run from 1 to 65535; 0, a negative number, 70000 or text such as "12a" fail.
        if (!ok || id <= 0 || id > 65535)
            return fail(lineNo, "bad identifier");
        if (!unquote(line.sliced(tab + 1), text))
            return fail(lineNo, "text must be one quoted string with \\n \\r \\t \\\" \\\\ escapes");
        // The first definition of an identifier never gets overwritten: a second one stops the
        // parse.
        if (table.contains(id))
            return fail(lineNo, "identifier given twice");
        table.insert(id, QString::fromUtf8(text));
    }
    return true;
}

QString FillPlaceholders(const QString& text, const QStringList& args)
{
    // Matches "%%" or one conversion with optional flags, width, precision and one l or h letter,
    // for example %-5.2lf. Width and precision are only matched, so the whole placeholder is
    // replaced and neither is applied.
    static const QRegularExpression placeholder(QStringLiteral("%%|%[-+ 0#]*\\d*(?:\\.\\d+)?[lh]?[sdiufgx]"));
    QString result;
    qsizetype from = 0;
    int next = 0;
    for (auto it = placeholder.globalMatch(text); it.hasNext();) {
        const auto match = it.next();
        // The literal text between the previous match and this one is copied unchanged.
        result += text.mid(from, match.capturedStart() - from);
        if (match.captured() == QLatin1String("%%"))
            result += QLatin1Char('%');
        else if (next < args.size())
            result += args[next++];
        else
            ++next;
        from = match.capturedEnd();
    }
    result += text.mid(from);
    return result;
}

QString LoadString(int id, const QStringList& args)
{
    return FillPlaceholders(LoadString(id), args);
}

QString LoadString(int id)
{
    const auto& t = table();
    const auto it = t.constFind(id);
    if (it == t.constEnd()) {
        qWarning() << "string table: no text for identifier" << id;
        return {};
    }
    return *it;
}

} // namespace zv
