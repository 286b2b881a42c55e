/*
 * Parses a byte text into a tree of TXmlNode objects and writes trees back out, with an entity
 * table that decodes and encodes markup characters. TXmlNode::Parse builds a one-shot XmlParser
 * that reads recursively from a position and returns the position after what it read. Only the
 * first error is recorded in the caller's _XmlParseInfo, and a budget of estimated heap bytes plus
 * a depth limit stop oversized input. writeNode walks the tree into one buffer and uses the
 * options' indent field as running state. Subtrees are freed through an explicit work list.
 */
#include "xml/xml_node.h"

#include <cstring>
#include <string_view>

namespace zv {

namespace {

// The scans for the end of a text or a quoted value always treat a backslash
// as protecting the next byte, whatever escapeChar the caller set.
constexpr char kScanEscape = '\\';

// White space for trimming values and for the blank test.
bool isSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// White space skipped between tags, names and attributes. Exactly the bytes
// that end an element name, so that "</" followed by a name skipped to always
// finds the name that was written.
bool isMarkupSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

bool isBlank(QByteArrayView text)
{
    // An empty text counts as blank.
    for (char c : text) {
        if (!isSpace(c))
            return false;
    }
    return true;
}

QByteArray format1(const char* pattern, const QByteArray& a)
{
    // Each %s in the pattern becomes a; a pattern without the marker comes back unchanged.
    QByteArray out(pattern);
    out.replace("%s", a);
    return out;
}

QByteArray format2(std::string_view before, const QByteArray& a, std::string_view middle, const QByteArray& b,
                   std::string_view after)
{
    QByteArray out;
    out.append(before.data(), qsizetype(before.size()));
    out.append(a);
    out.append(middle.data(), qsizetype(middle.size()));
    out.append(b);
    out.append(after.data(), qsizetype(after.size()));
    return out;
}

// One parse over one text. Every scan moves forward from where the previous
// one stopped, so the whole parse is linear in the length of the text.
class XmlParser final {
public:
    XmlParser(QByteArrayView text, _XmlParseInfo& info) : m_text(text), m_size(text.size()), m_info(info) {}

    std::optional<qsizetype> parseNode(TXmlNode& node, qsizetype pos, int depth);

private:
    enum class Prolog { Continue, SiblingRead, Failed };

    // There is no bounds check here; callers test the index against m_size or an end first.
    char at(qsizetype i) const { return m_text.data()[i]; }
    bool startsWith(qsizetype pos, std::string_view s) const
    {
        // A negative position, or one too close to the end, simply fails the match, so callers may
        // probe past the end.
        return pos >= 0 && m_size - pos >= qsizetype(s.size()) && std::memcmp(m_text.data() + pos, s.data(), s.size()) == 0;
    }
    qsizetype skipSpace(qsizetype pos, qsizetype end) const
    {
        while (pos < end && isMarkupSpace(at(pos)))
            ++pos;
        return pos;
    }
    // First byte of `set` in [pos, end); end when there is none.
    qsizetype findAny(qsizetype pos, qsizetype end, std::string_view set) const
    {
        for (; pos < end; ++pos) {
            if (set.find(at(pos)) != std::string_view::npos)
                return pos;
        }
        return end;
    }
    // First `stop` byte in [pos, end), a backslash skipping the byte after it; end when there is none.
    qsizetype scanTo(qsizetype pos, qsizetype end, char stop) const
    {
        while (pos < end) {
            const char c = at(pos);
            if (c == stop)
                return pos;
            // A backslash skips two bytes, so an escaped quote or '<' does not stop the scan. A
            // backslash as the last byte steps past end, and the loop condition then returns end.
            pos += (c == kScanEscape) ? 2 : 1;
        }
        return end;
    }
    // A closing delimiter of a comment, CDATA section or instruction; a
    // backslash does not hide it. -1 when there is none.
    qsizetype findDelimiter(qsizetype pos, std::string_view delimiter) const
    {
        // Searches the whole rest of the text, not only up to an end.
        return m_text.indexOf(QByteArrayView(delimiter.data(), qsizetype(delimiter.size())), pos);
    }

    QByteArray textValue(qsizetype start, qsizetype end) const;
    void recordError(qsizetype pos, int code, QByteArray text);
    // Counts what a new node or attribute costs; false (error recorded) once
    // the tree would pass the bound.
    bool charge(qsizetype bytes, qsizetype pos, const QByteArray& name);
    Prolog readProlog(TXmlNode& node, qsizetype& pos);
    std::optional<qsizetype> readAttributes(TXmlNode& node, qsizetype pos, qsizetype end, bool instruction);

    QByteArrayView m_text;
    qsizetype m_size;
    _XmlParseInfo& m_info;
    // Running total of the estimated heap bytes of everything this parse has built.
    qsizetype m_treeBytes = 0;
};

// What the heap holds for one text beside its owner: block header and
// rounding of the allocation. An empty text allocates nothing.
qsizetype textCost(qsizetype size)
{
    // E.g. a 10-byte name costs 50.
    return size > 0 ? size + 40 : 0;
}

// A node or attribute: its object with its allocation, its slot in the
// owner's list (lists grow by doubling), and its texts.
qsizetype nodeCost(qsizetype nameSize, qsizetype valueSize)
{
    // E.g. an element named "item" with no value costs sizeof(TXmlNode) + 32 + 44.
    return qsizetype(sizeof(TXmlNode)) + 32 + textCost(nameSize) + textCost(valueSize);
}

qsizetype attrCost(qsizetype nameSize, qsizetype valueSize)
{
    return qsizetype(sizeof(TXmlAttr)) + 32 + textCost(nameSize) + textCost(valueSize);
}

bool XmlParser::charge(qsizetype bytes, qsizetype pos, const QByteArray& name)
{
    // A bound of zero or less turns the accounting off; nothing is added to the total.
    if (m_info.maxTreeBytes <= 0)
        return true;
    m_treeBytes += bytes;
    // Once over the bound the total stays over, so every later charge in this parse fails too;
    // recordError keeps only the first message.
    if (m_treeBytes <= m_info.maxTreeBytes)
        return true;
    recordError(pos, kXmlErrorTooLarge, format1("<%s> makes the document too large.", name));
    return false;
}

QByteArray XmlParser::textValue(qsizetype start, qsizetype end) const
{
    // Trimming comes before unescaping and entity decoding, so an escaped space at either end
    // survives as a space.
    if (m_info.trimValue) {
        while (start < end && isSpace(at(start)))
            ++start;
        while (end > start && isSpace(at(end - 1)))
            --end;
    }
    // An empty or all-blank stretch yields an empty array.
    if (start >= end)
        return {};
    const QByteArrayView stretch = m_text.sliced(start, end - start);
    QByteArray out;
    const char escape = m_info.escapeChar;
    // escapeChar 0 turns unescaping off. Otherwise the escape byte is dropped and the byte after
    // it kept, so two backslashes give one and a backslash before any other byte is simply
    // removed.
    if (escape != 0 && stretch.indexOf(escape) >= 0) {
        out.reserve(stretch.size());
        bool previousLeftOut = false;
        for (char c : stretch) {
            if (c == escape && !previousLeftOut) {
                previousLeftOut = true;
                continue;
            }
            previousLeftOut = false;
            out.append(c);
        }
    } else {
        out = stretch.toByteArray();
    }
    // Decoding follows unescaping, so an escaped ampersand still starts an entity: "\&amp;" ends
    // up as "&".
    if (m_info.decodeEntities && m_info.entities)
        out = m_info.entities->Decode(out);
    return out;
}

void XmlParser::recordError(qsizetype pos, int code, QByteArray text)
{
    // Later calls leave the record alone until errorOccurred is cleared.
    if (m_info.errorOccurred)
        return;
    m_info.errorOccurred = true;
    m_info.errorPosition = pos;
    m_info.errorCode = code;
    m_info.errorText = std::move(text);
}

XmlParser::Prolog XmlParser::readProlog(TXmlNode& node, qsizetype& pos)
{
    // Inside an element's content, each comment or CDATA section is added to the parent and
    // reading returns at once, so the caller's loop sees it as one finished child. At document
    // level (or without a parent), they repeat until a tag.
    const bool inContent = node.parent && node.parent->type != XmlNodeType::Document;
    bool consumed = true;
    // Each pass tries an instruction, then a comment, then CDATA, and repeats while any matched,
    // so at document level they may come in any order.
    while (consumed) {
        consumed = false;

        pos = skipSpace(pos, m_size);
        if (startsWith(pos, "<?")) {
            const qsizetype close = findDelimiter(pos + 2, "?>");
            // An unclosed instruction, comment or CDATA section fails the parse without an error
            // record.
            if (close < 0)
                return Prolog::Failed;
            // Instructions are kept only for nodes that belong to a document, and they go to the
            // document node, not to the current parent.
            if (node.document) {
                auto instruction = std::make_unique<TXmlNode>();
                instruction->type = XmlNodeType::ProcessingInstruction;
                // The name runs to a blank, '?' or '>'; <?xml version="1.0"?> yields the name xml
                // and one attribute.
                const qsizetype nameEnd = findAny(pos + 2, close, " ?>");
                instruction->name = m_text.sliced(pos + 2, nameEnd - pos - 2).toByteArray();
                // With instruction true, reaching the "?>" ends the list without error.
                readAttributes(*instruction, nameEnd, close, true);
                if (!charge(nodeCost(instruction->name.size(), 0), pos, instruction->name))
                    return Prolog::Failed;
                node.document->AddChild(std::move(instruction));
            }
            pos = close + 2;
            consumed = true;
        }

        pos = skipSpace(pos, m_size);
        if (startsWith(pos, "<!--")) {
            const qsizetype close = findDelimiter(pos + 4, "-->");
            if (close < 0)
                return Prolog::Failed;
            // A node without a parent consumes comments and CDATA without keeping them; the fixed
            // name sizes charged are those of "#COMMENT" (8) and "#CDATA" (6).
            if (node.parent) {
                if (!charge(nodeCost(8, close - pos - 4), pos, node.parent->name))
                    return Prolog::Failed;
                auto comment = TXmlNode::MakeChild("#COMMENT", m_text.sliced(pos + 4, close - pos - 4));
                comment->type = XmlNodeType::Comment;
                node.parent->AddChild(std::move(comment));
            }
            pos = close + 3;
            consumed = true;
            if (inContent)
                return Prolog::SiblingRead;
        }

        pos = skipSpace(pos, m_size);
        if (startsWith(pos, "<![CDATA[")) {
            const qsizetype close = findDelimiter(pos + 9, "]]>");
            if (close < 0)
                return Prolog::Failed;
            if (node.parent) {
                if (!charge(nodeCost(6, close - pos - 9), pos, node.parent->name))
                    return Prolog::Failed;
                auto cdata = TXmlNode::MakeChild("#CDATA", m_text.sliced(pos + 9, close - pos - 9));
                cdata->type = XmlNodeType::Cdata;
                node.parent->AddChild(std::move(cdata));
            }
            pos = close + 3;
            consumed = true;
            if (inContent)
                return Prolog::SiblingRead;
        }
    }
    return Prolog::Continue;
}

// Reads attributes from pos up to end. For an element end is the end of the
// text and the list must stop at '>' or '/'; for a processing instruction end
// is its "?>" and reaching it ends the list.
std::optional<qsizetype> XmlParser::readAttributes(TXmlNode& node, qsizetype pos, qsizetype end, bool instruction)
{
    for (;;) {
        pos = skipSpace(pos, end);
        // For an element, running out of text before '>' or '/' fails with no error recorded.
        if (pos >= end)
            return instruction ? std::optional<qsizetype>(end) : std::nullopt;
        const char c = at(pos);
        if (c == '>' || c == '/')
            return pos;

        // A name runs to a blank or '='.
        const qsizetype nameEnd = findAny(pos, end, " =");
        if (nameEnd >= end && !instruction) {
            recordError(pos, 4, format1("<%s> attribute has error ", node.name));
            return std::nullopt;
        }
        TXmlAttr* attr = node.AddAttr(TXmlNode::MakeAttr(m_text.sliced(pos, nameEnd - pos)));
        if (!charge(attrCost(attr->name.size(), 0), pos, node.name))
            return std::nullopt;

        pos = skipSpace(nameEnd, end);
        // An attribute without '=' keeps an empty value.
        if (pos >= end || at(pos) != '=')
            continue;
        pos = skipSpace(pos + 1, end);

        // A value in single or double quotes runs to the same quote, which a backslash can hide;
        // an unquoted value runs to a blank or '>'.
        const char quote = pos < end ? at(pos) : 0;
        const bool quoted = quote == '"' || quote == '\'';
        qsizetype valueStart = pos;
        qsizetype valueEnd;
        if (quoted) {
            ++valueStart;
            valueEnd = scanTo(valueStart, end, quote);
        } else {
            valueEnd = findAny(pos, end, " >");
        }
        attr->value = textValue(valueStart, valueEnd);
        if (!charge(textCost(attr->value.size()), valueStart, node.name))
            return std::nullopt;
        pos = valueEnd;
        // Steps over the closing quote only when one was found.
        if (quoted && pos < end)
            ++pos;
    }
}

std::optional<qsizetype> XmlParser::parseNode(TXmlNode& node, qsizetype pos, int depth)
{
    node.Clear();
    node.name.clear();
    node.value.clear();

    // Find the start tag; instructions, comments and CDATA sections may come
    // first, and text between them is skipped like text before the first '<'.
    for (;;) {
        // Text before the next '<' is skipped; when no '<' remains, the result is nullopt and no
        // error is recorded.
        pos = pos < m_size ? m_text.indexOf('<', pos) : -1;
        if (pos < 0)
            return std::nullopt;
        // A closing tag here belongs to the caller, which reads and matches it; this node keeps an
        // empty name, so it is not added.
        if (startsWith(pos, "</"))
            return pos;
        switch (readProlog(node, pos)) {
        case Prolog::Failed:
            return std::nullopt;
        case Prolog::SiblingRead:
            return pos;
        case Prolog::Continue:
            break;
        }
        // Leaves the loop only at a start tag; otherwise the search goes on from pos, as in
        // "<?x?>text<a>".
        if (pos < m_size && at(pos) == '<' && !startsWith(pos, "</"))
            break;
    }

    const qsizetype tagStart = pos;
    // The name ends at a blank, '/', '>' or line break; "< a>" leaves the name empty, so a parent
    // does not add the node.
    const qsizetype nameEnd = findAny(pos + 1, m_size, " />\t\r\n");
    if (nameEnd > pos + 1)
        node.name = m_text.sliced(pos + 1, nameEnd - pos - 1).toByteArray();
    // Depth is tested after the name is read, so that the message can name the element; the root
    // is depth 1.
    if (depth > kXmlMaxDepth) {
        recordError(tagStart, kXmlErrorTooDeep, format1("<%s> is nested too deeply.", node.name));
        return std::nullopt;
    }
    if (!charge(nodeCost(node.name.size(), 0), tagStart, node.name))
        return std::nullopt;

    const std::optional<qsizetype> stop = readAttributes(node, nameEnd, m_size, false);
    if (!stop)
        return std::nullopt;
    pos = *stop;
    // readAttributes stops only at '>' or '/', so a '/' must be followed by '>': "<a/>" ends here
    // with no value and no children.
    if (at(pos) == '/') {
        if (startsWith(pos + 1, ">"))
            return pos + 2;
        recordError(pos, 1, "Element must be closed.");
        return std::nullopt;
    }

    ++pos; // past '>'
    // The text after the start tag becomes the value; a backslash in it hides a following '<'.
    qsizetype textEnd = scanTo(pos, m_size, '<');
    node.value = textValue(pos, textEnd);
    if (!charge(textCost(node.value.size()), pos, node.name))
        return std::nullopt;
    // Later text runs replace the value only while it is blank. So <a> x <b/> y </a> keeps " x "
    // and skips " y ", while <a> <b/>y</a> takes "y".
    bool valueBlank = isBlank(node.value);
    pos = textEnd;

    while (pos < m_size) {
        // Each child inherits its parent, document and type before parsing, so readProlog can
        // attach comments here and instructions to the document.
        auto child = std::make_unique<TXmlNode>();
        child->parent = &node;
        child->document = node.document;
        child->type = node.type;
        const std::optional<qsizetype> next = parseNode(*child, pos, depth + 1);
        // A child without a name (only a comment, CDATA or closing tag was met) is discarded. A
        // named one is added before the error check, so a partial subtree stays in the tree on
        // failure.
        if (!child->name.isEmpty())
            node.AddChild(std::move(child));
        if (!next)
            return std::nullopt;
        pos = *next;

        if (startsWith(pos, "</")) {
            // Blanks after "</" are skipped, so "</ a>" closes a.
            const qsizetype closeStart = skipSpace(pos + 2, m_size);
            const qsizetype closeEnd = findAny(closeStart, m_size, " >");
            if (closeEnd >= m_size) {
                recordError(closeStart, 2, format1("it must be closed with </%s>", node.name));
                return std::nullopt;
            }
            const QByteArrayView closeName = m_text.sliced(closeStart, closeEnd - closeStart);
            // "</name >" is closed by its '>', not by the blank, so that the
            // '>' does not become text of the parent.
            qsizetype afterTag = closeEnd + 1;
            if (at(closeEnd) == ' ') {
                const qsizetype gt = skipSpace(afterTag, m_size);
                if (gt < m_size && at(gt) == '>')
                    afterTag = gt + 1;
            }
            // A matching close returns the position after it to this node's caller.
            if (closeName == node.name)
                return afterTag;
            // With forceParse, a mismatched close is stepped over and the loop goes on, so in
            // <a><b></c></b></a> the stray </c> is ignored.
            if (!m_info.forceParse) {
                recordError(closeStart, 3,
                            format2("'<", node.name, "> ... </", closeName.toByteArray(), ">' is not wel-formed."));
                return std::nullopt;
            }
            pos = afterTag;
        } else if (valueBlank && pos < m_size && at(pos) != '<') {
            textEnd = scanTo(pos, m_size, '<');
            node.value = textValue(pos, textEnd);
            if (!charge(textCost(node.value.size()), pos, node.name))
                return std::nullopt;
            valueBlank = isBlank(node.value);
            pos = textEnd;
        }
    }
    // Reached when the text ends inside this element's content, as in "<a>x", returning the end
    // with no error recorded.
    return pos;
}

void appendIndent(QByteArray& out, int tabs)
{
    // Every indent starts a new CRLF line, so output written with newline set begins with a line
    // break.
    out.append("\r\n");
    if (tabs > 0)
        out.append(QByteArray(tabs, '\t'));
}

void appendValue(QByteArray& out, const QByteArray& value, const _XmlWriteOptions& options)
{
    if (options.encodeEntities && options.entities)
        out.append(options.entities->Encode(value));
    else
        out.append(value);
}

void writeAttributes(QByteArray& out, const TXmlNode& node, const _XmlWriteOptions& options)
{
    if (node.attributes.empty())
        return;
    // A blank goes before the first attribute and after each one, giving <a x="1" > or <a x="1"
    // />.
    out.append(' ');
    for (const auto& attr : node.attributes) {
        out.append(attr->name);
        out.append('=');
        out.append(options.quoteChar);
        // Only values are entity-encoded; names are written as stored.
        appendValue(out, attr->value, options);
        out.append(options.quoteChar);
        out.append(' ');
    }
}

// Appends to one buffer so that writing stays linear in the size of the tree.
void writeNode(QByteArray& out, const TXmlNode& node, _XmlWriteOptions& options)
{
    // With newline set, each node, the document node included, starts on its own line at the
    // current indent.
    if (options.newline)
        appendIndent(out, options.indent);

    switch (node.type) {
    case XmlNodeType::Document:
        for (const auto& child : node.children)
            writeNode(out, *child, options);
        return;
    case XmlNodeType::ProcessingInstruction:
        out.append("<?");
        out.append(node.name);
        writeAttributes(out, node, options);
        out.append("?>");
        return;
    case XmlNodeType::Comment:
        out.append("<!--");
        // Comment and CDATA contents are written raw, never encoded.
        out.append(node.value);
        out.append("-->");
        return;
    case XmlNodeType::Cdata:
        out.append("<![CDATA[");
        out.append(node.value);
        out.append("]]>");
        return;
    case XmlNodeType::Element:
        break;
    }

    out.append('<');
    out.append(node.name);
    writeAttributes(out, node, options);
    // An element with neither children nor a value closes itself.
    if (node.children.empty() && node.value.isEmpty()) {
        out.append("/>");
        return;
    }
    out.append('>');
    // The indent grows only for elements with children; a text-only element stays on one line as
    // <a>text</a>.
    const bool indented = options.newline && !node.children.empty();
    if (indented)
        ++options.indent;
    for (const auto& child : node.children)
        writeNode(out, *child, options);
    // The value is written after the children, so text read before them comes back at the end.
    if (!node.value.isEmpty()) {
        if (indented)
            appendIndent(out, options.indent);
        appendValue(out, node.value, options);
    }
    // The closing tag returns to the element's own indent level.
    if (indented)
        appendIndent(out, options.indent - 1);
    out.append("</");
    out.append(node.name);
    out.append('>');
    if (indented)
        --options.indent;
}

// Destroys a subtree without recursion, so that no tree is too deep to free.
void destroyChildren(std::vector<std::unique_ptr<TXmlNode>>& children)
{
    // Each popped node's children move onto the work list before it is destroyed, so a destroyed
    // node never has children left and freeing does not recurse.
    std::vector<std::unique_ptr<TXmlNode>> pending = std::move(children);
    children.clear();
    while (!pending.empty()) {
        std::unique_ptr<TXmlNode> node = std::move(pending.back());
        pending.pop_back();
        for (auto& child : node->children)
            pending.push_back(std::move(child));
        node->children.clear();
    }
}

} // namespace

// ---- TXmlEntityTable ----

TXmlEntityTable::TXmlEntityTable(std::vector<_XmlEntity> rows) : m_rows(std::move(rows))
{
    // -1 marks bytes that are written as themselves.
    m_encodeRow.fill(-1);
    m_startsReference.fill(false);
    // Walking the rows backwards lets the earliest row win when two rows share a character.
    for (int i = int(m_rows.size()) - 1; i >= 0; --i) {
        const _XmlEntity& row = m_rows[size_t(i)];
        m_encodeRow[static_cast<unsigned char>(row.character)] = i;
        if (row.length > 0)
            m_startsReference[static_cast<unsigned char>(row.reference[0])] = true;
    }
}

const TXmlEntityTable& TXmlEntityTable::Default()
{
    static const TXmlEntityTable table({
        {'&', "&amp;", 5},
        {'"', "&quot;", 6},
        {'\'', "&apos;", 6},
        {'<', "&lt;", 4},
        {'>', "&gt;", 4},
    });
    return table;
}

QByteArray TXmlEntityTable::Decode(QByteArrayView text) const
{
    QByteArray out;
    out.reserve(text.size());
    const char* data = text.data();
    const qsizetype size = text.size();
    qsizetype i = 0;
    while (i < size) {
        qsizetype run = i;
        while (run < size && !m_startsReference[static_cast<unsigned char>(data[run])])
            ++run;
        out.append(data + i, run - i);
        i = run;
        if (i >= size)
            break;
        bool matched = false;
        // Rows are tried in table order and the first full match wins; a reference matching no
        // row, such as "&copy;", is copied as is.
        for (const _XmlEntity& row : m_rows) {
            if (row.length > 0 && size - i >= row.length && std::memcmp(data + i, row.reference, size_t(row.length)) == 0) {
                out.append(row.character);
                i += row.length;
                matched = true;
                break;
            }
        }
        // One byte is copied and scanning resumes after it, so "&&amp;" gives "&&".
        if (!matched)
            out.append(data[i++]);
    }
    return out;
}

QByteArray TXmlEntityTable::Encode(QByteArrayView text) const
{
    QByteArray out;
    out.reserve(text.size());
    for (char c : text) {
        const int row = m_encodeRow[static_cast<unsigned char>(c)];
        if (row < 0)
            out.append(c);
        else
            out.append(m_rows[size_t(row)].reference, m_rows[size_t(row)].length);
    }
    return out;
}

// ---- settings ----

_XmlParseInfo& _XmlParseInfo::Reply()
{
    // Built on first use and shared: every caller gets the same object, so its error fields carry
    // over between parses until errorOccurred is cleared.
    static _XmlParseInfo info = [] {
        _XmlParseInfo i;
        i.trimValue = false;
        i.decodeEntities = true;
        i.entities = &TXmlEntityTable::Default();
        i.escapeChar = '\\';
        i.forceParse = false;
        i.maxTreeBytes = kXmlReplyTreeBytes;
        return i;
    }();
    return info;
}

_XmlWriteOptions _XmlWriteOptions::OrderFile()
{
    _XmlWriteOptions options;
    options.newline = true;
    options.encodeEntities = true;
    options.quoteChar = '"';
    options.entities = &TXmlEntityTable::Default();
    options.indent = 0;
    return options;
}

_XmlWriteOptions _XmlWriteOptions::PackedFields()
{
    // Same as OrderFile, but all on one line.
    _XmlWriteOptions options = OrderFile();
    options.newline = false;
    return options;
}

// ---- TXmlNode ----

TXmlNode::~TXmlNode()
{
    // Children go through the work list, so a deep tree does not recurse through destructors.
    destroyChildren(children);
}

std::optional<qsizetype> TXmlNode::Parse(QByteArrayView text, _XmlParseInfo& info, qsizetype from)
{
    XmlParser parser(text, info);
    // A negative start reads from 0; the result is the position after the element, or nullopt when
    // parsing stopped.
    return parser.parseNode(*this, qMax<qsizetype>(from, 0), 1);
}

QByteArray TXmlNode::Write(_XmlWriteOptions& options) const
{
    QByteArray out;
    writeNode(out, *this, options);
    return out;
}

QByteArray TXmlNode::Write(const _XmlWriteOptions& options) const
{
    // writeNode needs writable options for its indent counter; the copy lets const options be
    // used.
    _XmlWriteOptions copy = options;
    return Write(copy);
}

int TXmlNode::ChildCount() const
{
    return int(children.size());
}

TXmlNode* TXmlNode::ChildAt(int index) const
{
    // An index out of range gives nullptr.
    if (index < 0 || index >= ChildCount())
        return nullptr;
    return children[size_t(index)].get();
}

TXmlNode* TXmlNode::FindChild(QByteArrayView name) const
{
    for (const auto& child : children) {
        // The first child with exactly that name, compared byte for byte.
        if (child->name == name)
            return child.get();
    }
    return nullptr;
}

int TXmlNode::AttrCount() const
{
    return int(attributes.size());
}

TXmlAttr* TXmlNode::AttrAt(int index) const
{
    if (index < 0 || index >= AttrCount())
        return nullptr;
    return attributes[size_t(index)].get();
}

TXmlAttr* TXmlNode::FindAttr(QByteArrayView name) const
{
    for (const auto& attr : attributes) {
        if (attr->name == name)
            return attr.get();
    }
    return nullptr;
}

std::optional<QByteArray> TXmlNode::AttrValue(QByteArrayView name) const
{
    // Tells a missing attribute (nullopt) apart from one that is present but empty.
    if (const TXmlAttr* attr = FindAttr(name))
        return attr->value;
    return std::nullopt;
}

std::unique_ptr<TXmlNode> TXmlNode::MakeChild(QByteArrayView name, QByteArrayView value)
{
    auto node = std::make_unique<TXmlNode>();
    node->name = name.toByteArray();
    node->value = value.toByteArray();
    return node;
}

std::unique_ptr<TXmlAttr> TXmlNode::MakeAttr(QByteArrayView name, QByteArrayView value)
{
    auto attr = std::make_unique<TXmlAttr>();
    attr->name = name.toByteArray();
    attr->value = value.toByteArray();
    return attr;
}

TXmlNode* TXmlNode::AddChild(std::unique_ptr<TXmlNode> node)
{
    if (!node)
        return nullptr;
    // The node takes this one as parent and inherits its document.
    node->parent = this;
    node->document = document;
    children.push_back(std::move(node));
    return children.back().get();
}

TXmlAttr* TXmlNode::AddAttr(std::unique_ptr<TXmlAttr> attr)
{
    if (!attr)
        return nullptr;
    attr->owner = this;
    attributes.push_back(std::move(attr));
    return attributes.back().get();
}

bool TXmlNode::RemoveChild(const TXmlNode* node)
{
    for (auto it = children.begin(); it != children.end(); ++it) {
        if (it->get() == node) {
            // The removed child goes through the work list, so removing a deep subtree does not
            // recurse.
            std::vector<std::unique_ptr<TXmlNode>> removed;
            removed.push_back(std::move(*it));
            children.erase(it);
            destroyChildren(removed);
            return true;
        }
    }
    return false;
}

void TXmlNode::Clear()
{
    destroyChildren(children);
    // Name, value and type stay; parseNode clears name and value itself.
    attributes.clear();
}

} // namespace zv
