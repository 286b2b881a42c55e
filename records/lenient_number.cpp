/*
 * Reads the leading number of a reply field and ignores whatever follows it. Both functions skip
 * ASCII white space and accept one sign. LenientInt builds the value in a capped 64-bit
 * accumulator, so the result stops at INT_MAX or INT_MIN instead of wrapping. LenientDouble only
 * finds where the number ends and hands that slice to QByteArray's conversion.
 */
#include "records/lenient_number.h"

#include <QByteArray>

#include <climits>

namespace zv {

namespace {

bool IsSpace(char c)
{
    return c == ' ' || (c >= '\t' && c <= '\r');
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

} // namespace

int LenientInt(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    long long value = 0;
    for (; i < n && IsDigit(text[i]); ++i) {
        value = value * 10 + (text[i] - '0');
        // The cap is INT_MAX + 1, not INT_MAX, so that "-2147483648" still negates to INT_MIN,
        // while any longer run of digits stays in range.
        if (value > (long long)INT_MAX + 1)
            value = (long long)INT_MAX + 1; // saturate instead of overflowing
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        value = INT_MAX;
    return int(value);
}

double LenientDouble(QByteArrayView text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && IsSpace(text[i]))
        ++i;
    const qsizetype start = i;
    if (i < n && (text[i] == '+' || text[i] == '-'))
        ++i;
    qsizetype digits = 0;
    while (i < n && IsDigit(text[i]))
        ++i, ++digits;
    if (i < n && text[i] == '.') {
        ++i;
        while (i < n && IsDigit(text[i]))
            ++i, ++digits;
    }
    if (digits == 0)
        return 0;
    // An exponent is kept only when a digit follows it, so "1e" and "2e+" read as 1 and 2.
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        qsizetype j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < n && IsDigit(text[j])) {
            while (j < n && IsDigit(text[j]))
                ++j;
            i = j;
        }
    }
    const QByteArray number = text.sliced(start, i - start).toByteArray();
    // QByteArray reads with the C locale whatever the process locale is.
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0;
}

} // namespace zv
