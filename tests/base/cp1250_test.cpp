/*
 * Checks the project's CP1250 codec against glibc's iconv one byte at a time, then checks that all
 * 256 bytes survive a decode and encode, that a Polish sample keeps one byte per character, and
 * that encode refuses any text holding a character outside the code page instead of substituting
 * one.
 */
#include "base/cp1250.h"

#include <gtest/gtest.h>

#include <iconv.h>

#include <optional>

namespace {

// The byte as glibc's iconv decodes it, or nothing where iconv has no character.
std::optional<QString> iconvDecode(unsigned char byte)
{
    // A new converter is opened and closed for each byte, so no state carries from one byte to the
    // next; a missing CP1250 conversion also returns nothing here.
    iconv_t cd = iconv_open("UTF-16LE", "CP1250");
    if (cd == iconv_t(-1))
        return std::nullopt;
    char in[1] = {static_cast<char>(byte)};
    char out[8] = {};
    char* inPtr = in;
    char* outPtr = out;
    size_t inLeft = 1;
    // Eight output bytes leave room for more than one UTF-16 unit, which is all a single CP1250
    // byte can produce.
    size_t outLeft = sizeof out;
    const size_t rc = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    // iconv returns (size_t)-1 for a byte it cannot convert, which the caller treats as an
    // undefined byte.
    if (rc == size_t(-1))
        return std::nullopt;
    // The written length is sizeof out minus outLeft, halved to count UTF-16 units: one character
    // leaves outLeft at 6, so (8 - 6) / 2 = 1 unit.
    return QString::fromUtf16(reinterpret_cast<const char16_t*>(out),
                              (sizeof out - outLeft) / 2);
}

TEST(Cp1250, EveryDefinedByteDecodesAsIconvDoes)
{
    const iconv_t probe = iconv_open("UTF-16LE", "CP1250");
    ASSERT_NE(probe, iconv_t(-1)) << "iconv has no CP1250";
    iconv_close(probe);
    int compared = 0;
    for (int b = 0; b < 256; ++b) {
        const std::optional<QString> expected = iconvDecode(static_cast<unsigned char>(b));
        const char byte = static_cast<char>(b);
        // iconv has no character for these five bytes, so the codec is held to decoding each of
        // them to the code point equal to its byte value; AllBytesRoundTrip needs that so every
        // byte has a decoding.
        if (b == 0x81 || b == 0x83 || b == 0x88 || b == 0x90 || b == 0x98) {
            EXPECT_EQ(zv::cp1250::decode(QByteArrayView(&byte, 1)), QString(QChar(b)))
                << "undefined byte " << b;
            continue;
        }
        ASSERT_TRUE(expected) << "iconv rejects byte " << b;
        ++compared;
        EXPECT_EQ(zv::cp1250::decode(QByteArrayView(&byte, 1)), *expected)
            << "byte 0x" << std::hex << b;
        const auto encoded = zv::cp1250::encode(*expected);
        ASSERT_TRUE(encoded) << "byte 0x" << std::hex << b;
        EXPECT_EQ(*encoded, QByteArray(1, byte)) << "byte 0x" << std::hex << b;
    }
    // 256 bytes minus the five undefined ones gives 251 compared bytes.
    EXPECT_EQ(compared, 251);
}

TEST(Cp1250, AllBytesRoundTrip)
{
    QByteArray all(256, Qt::Uninitialized);
    for (int b = 0; b < 256; ++b)
        all[b] = static_cast<char>(b);
    const QString text = zv::cp1250::decode(all);
    ASSERT_EQ(text.size(), 256);
    EXPECT_EQ(zv::cp1250::encode(text), all);
}

TEST(Cp1250, PolishText)
{
    const QString text = QStringLiteral("Zażółć gęślą jaźń ZAŻÓŁĆ GĘŚLĄ JAŹŃ");
    const auto bytes = zv::cp1250::encode(text);
    ASSERT_TRUE(bytes);
    // Each Polish letter is one byte in CP1250, so the byte count equals the character count, and
    // the third character ż must be 0xBF.
    EXPECT_EQ(bytes->size(), text.size());
    EXPECT_EQ(static_cast<unsigned char>(bytes->at(2)), 0xBF); // ż
    EXPECT_EQ(zv::cp1250::decode(*bytes), text);
}

class Cp1250Unencodable : public ::testing::TestWithParam<const char16_t*> {};

TEST_P(Cp1250Unencodable, IsRefusedNotReplaced)
{
    // The prefix "ok " is encodable, so a failed encode is caused by the one appended character
    // alone.
    const QString text = QStringLiteral("ok ") + QString::fromUtf16(GetParam());
    EXPECT_FALSE(zv::cp1250::encode(text).has_value());
}

INSTANTIATE_TEST_SUITE_P(Characters, Cp1250Unencodable,
                         ::testing::Values(u"\u4E2D",       // CJK
                                           u"\u00C0",       // À: Latin-1, not in the code page
                                           u"\u0080",       // C1 control whose byte holds €
                                           u"\U0001F600",   // outside the BMP (surrogate pair)
                                           u"\uFFFD"));     // replacement character itself

} // namespace
