// The parse of a reply is bounded by what its tree costs: element bombs
// fail with their error, replies of real size still parse.

#include "xml/xml_node.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

namespace zv {
namespace {

// Space is reserved up front so the large bombs below do not grow the buffer step by step.
QByteArray Repeat(const QByteArray& piece, qsizetype times)
{
    QByteArray out;
    out.reserve(piece.size() * times);
    for (qsizetype i = 0; i < times; ++i)
        out += piece;
    return out;
}

// The largest replies the laboratory gives: a history of 10 000 orders and
// a price list of 500 formats with four tiers each.
QByteArray History()
{
    // The 10 000 objects each carry a dozen attributes and a non-ASCII byte, so this is a reply of
    // real size that must stay under the bound.
    return "<r><ReturnValue code=\"0\"/><objects>" +
           Repeat("<object id=\"123456\" status=\"uploaded\" create_date=\"2026-01-31 14:05\" filescount=\"36\" "
                  "price=\"123.45\" payment_name=\"Przelew bankowy\" lab_name=\"Centrum Foto\" "
                  "paymentext_name=\"przelewy24\" paymentext_status=\"unknown\" "
                  "remarks=\"Prosz\xea o matowe wydruki bez ramek\" correctcolors=\"1\" sendfacture=\"0\"/>",
                  10000) +
           "</objects></r>";
}

QByteArray PriceList()
{
    QByteArray formats;
    for (int f = 0; f < 500; ++f)
        for (int tier = 0; tier < 4; ++tier)
            formats += "<format id=\"" + QByteArray::number(f * 4 + tier) + "\" format_id=\"" + QByteArray::number(f) +
                       "\" name=\"10x15 " + QByteArray::number(f) +
                       "\" width=\"102\" height=\"152\" isdefault=\"0\" minquant=\"" + QByteArray::number(tier * 50) +
                       "\" maxquant=\"1000\" price=\"0.59\"/>";
    // There are 500 formats x 4 tiers, which makes 2000 format elements.
    return "<r><ReturnValue code=\"0\"/><prices id=\"1\">" + formats + "</prices></r>";
}

struct BoundCase {
    const char* name;
    QByteArray text;
    bool parses;
};

void PrintTo(const BoundCase& c, std::ostream* os)
{
    *os << c.name;
}

class TreeBound : public testing::TestWithParam<BoundCase> {};

TEST_P(TreeBound, ReplySettingsBoundTheTree)
{
    // Reply returns shared settings, so the test copies them and clears the error flag so that no
    // earlier failure carries over.
    _XmlParseInfo info = _XmlParseInfo::Reply();
    info.errorOccurred = false;
    TXmlNode root;
    const bool parsed = root.Parse(GetParam().text, info).has_value();
    EXPECT_EQ(parsed, GetParam().parses);
    // A failure must be the size error itself, and a successful parse must not record it.
    EXPECT_EQ(info.errorCode == kXmlErrorTooLarge, !GetParam().parses) << info.errorText.toStdString();
    if (!GetParam().parses) {
        // The message names the repeated element, x.
        EXPECT_EQ(info.errorText, "<x> makes the document too large.");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, TreeBound,
    testing::Values(BoundCase{"HistoryOf10000Orders", History(), true},
                    BoundCase{"PriceListOf500Formats", PriceList(), true},
                    BoundCase{"EmptyElementBomb", "<r>" + Repeat("<x/>", 4 << 20) + "</r>", false},
                    BoundCase{"AttributeBomb", "<r><x " + Repeat("a ", 4 << 20) + "/></r>", false},
                    BoundCase{"CommentBomb", "<r>" + Repeat("<x><!----></x>", 1 << 20) + "</r>", false},
                    BoundCase{"NestedBomb", "<r>" + Repeat("<x><x><x/></x></x>", 1 << 20) + "</r>", false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(TreeBound, WithoutABoundLargeTreesParse)
{
    // Default settings set no size bound, so 1 << 20 = 1 048 576 children parse without error.
    _XmlParseInfo info;
    TXmlNode root;
    EXPECT_TRUE(root.Parse("<r>" + Repeat("<x/>", 1 << 20) + "</r>", info).has_value());
    EXPECT_EQ(root.ChildCount(), 1 << 20);
    EXPECT_FALSE(info.errorOccurred);
}

} // namespace
} // namespace zv
