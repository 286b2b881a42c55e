/*
 * Tests UrlEncode and EscapeFormValue. UrlEncode turns text into code page 1250 bytes and
 * percent-encodes bytes other than ASCII letters and digits, writing a blank as +. It works in
 * place and returns false, leaving the text unchanged, when a character has no code page 1250
 * byte. EscapeFormValue and EscapeFormBytes escape only &, =, + and %.
 */
#include "base/url_encode.h"

#include <gtest/gtest.h>

namespace {

struct UrlCase {
    const char* name;
    const char16_t* text;
    const char* encoded;
};

class UrlEncodeCases : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlEncodeCases, EncodesCodePageBytes)
{
    QString text = QString::fromUtf16(GetParam().text);
    ASSERT_TRUE(zv::UrlEncode(text));
    EXPECT_EQ(text, QLatin1String(GetParam().encoded));
}

INSTANTIATE_TEST_SUITE_P(
    Texts, UrlEncodeCases,
    ::testing::Values(UrlCase{"BlankIsPlus", u"a b", "a+b"},
                      UrlCase{"Slash", u"/", "%2F"},
                      UrlCase{"PolishA", u"ą", "%B9"},
                      UrlCase{"LettersDigitsKept", u"AZaz09", "AZaz09"},
                      UrlCase{"UnreservedAreEncodedToo", u"-_.~*", "%2D%5F%2E%7E%2A"},
                      UrlCase{"PlusAndPercent", u"1+1=2%", "1%2B1%3D2%25"},
                      UrlCase{"ControlAndHigh", u"\n\u20AC\u02D9", "%0A%80%FF"},
                      UrlCase{"Empty", u"", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UrlEncode, TextOutsideCodePageIsRefusedAndKept)
{
    QString text = QStringLiteral("a\u4E2Db");
    EXPECT_FALSE(zv::UrlEncode(text));
    EXPECT_EQ(text, QStringLiteral("a\u4E2Db"));
}

TEST(UrlEncode, ZeroByteIsEncoded)
{
    // The explicit length of 3 makes the zero byte part of the input; it comes out as %00 instead
    // of ending the text.
    EXPECT_EQ(zv::UrlEncodeBytes(QByteArrayView("a\0b", 3)), QByteArray("a%00b"));
}

} // namespace

namespace {

TEST(EscapeFormValue, OnlyTheFourCharactersThatBreakFormDecoding)
{
    EXPECT_EQ(zv::EscapeFormValue(QStringLiteral("Foto & Syn s.c.")), QStringLiteral("Foto %26 Syn s.c."));
    EXPECT_EQ(zv::EscapeFormValue(QStringLiteral("a=b+c%d")), QStringLiteral("a%3Db%2Bc%25d"));
    // Everything else stays, blanks, Polish letters and slashes included.
    EXPECT_EQ(zv::EscapeFormValue(QStringLiteral("Łódź / ul. 3 Maja?#")), QStringLiteral("Łódź / ul. 3 Maja?#"));
    // The byte form leaves high bytes as they are; only the four form characters change.
    EXPECT_EQ(zv::EscapeFormBytes(QByteArray("x&y\xB9")), QByteArray("x%26y\xB9"));
}

} // namespace
