/*
 * Byte-level encoders for form and URL text. UrlEncodeBytes percent-encodes everything but ASCII
 * letters and digits. The EscapeForm pair touch only the four form delimiters. UrlEncode first
 * converts text to code page 1250, so each character becomes one byte before encoding.
 */
#include "base/url_encode.h"

#include "base/cp1250.h"

namespace zv {

QByteArray UrlEncodeBytes(QByteArrayView bytes)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    QByteArray out;
    out.reserve(bytes.size() * 3);
    for (const char ch : bytes) {
        const auto b = static_cast<unsigned char>(ch);
        // The unsigned comparison keeps bytes 0x80..0xFF out of the letter ranges, so 0xE9 becomes
        // %E9. '-', '.', '_' and '~' are encoded as well; '.' becomes %2E.
        if ((b >= '0' && b <= '9') || (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z')) {
            out.append(ch);
        } else if (b == ' ') {
            out.append('+');
        } else {
            out.append('%');
            out.append(kHex[b >> 4]);
            out.append(kHex[b & 0x0F]);
        }
    }
    return out;
}

QByteArray EscapeFormBytes(QByteArrayView bytes)
{
    QByteArray out;
    out.reserve(bytes.size());
    for (const char ch : bytes) {
        switch (ch) {
        case '%': out.append("%25"); break;
        case '&': out.append("%26"); break;
        case '+': out.append("%2B"); break;
        case '=': out.append("%3D"); break;
        default: out.append(ch);
        }
    }
    return out;
}

QString EscapeFormValue(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'%': out.append(QLatin1String("%25")); break;
        case u'&': out.append(QLatin1String("%26")); break;
        case u'+': out.append(QLatin1String("%2B")); break;
        case u'=': out.append(QLatin1String("%3D")); break;
        default: out.append(ch);
        }
    }
    return out;
}

bool UrlEncode(QString& text)
{
    const std::optional<QByteArray> bytes = cp1250::encode(text);
    if (!bytes)
        return false;
    // The encoded bytes are all ASCII, so Latin-1 decoding maps them one to one.
    text = QString::fromLatin1(UrlEncodeBytes(*bytes));
    return true;
}

} // namespace zv
