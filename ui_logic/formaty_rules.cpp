/*
 * Rules of the formats bar that work without a window: quantities parsed and stepped within
 * kMaxPrintQuantity, key filtering for a quantity field, the price field's colour and tooltip, and
 * the scroll steps of the columns. TierHint builds the tooltip's HTML from the format's price
 * tiers. It takes its texts from the string table, fills their %d and %s placeholders with Fill,
 * and formats prices with Amount. It picks the plural form of the line about more prints with
 * MoreTextId. None of the functions keeps state between calls.
 */
#include "ui_logic/formaty_rules.h"

#include "base/string_table.h"
#include "records/edit_info.h"
#include "records/price_list.h"

#include <algorithm>

namespace zv::formaty {
namespace {

// Resource ids passed to LoadString. Their texts hold %s and %d placeholders that Fill or replace
// substitute.
constexpr int kTierTitle = 32883;      // "Ceny formatu %s:"
constexpr int kTierRow = 32884;        // "od %d odbitek: %s"
constexpr int kMoreOne = 32885;        // "jeszcze %d odbitka do ceny %s"
constexpr int kMoreFew = 32886;        // "jeszcze %d odbitki do ceny %s"
constexpr int kMoreMany = 32887;       // "jeszcze %d odbitek do ceny %s"

// Polish counts: 1 odbitka, 2-4 (not 12-14) odbitki, otherwise odbitek.
int MoreTextId(int count)
{
    // Only exactly 1 takes the singular form; 21 ends in 1 but falls through to the "many" form.
    if (count == 1)
        return kMoreOne;
    // The last two digits catch 12 to 14. Example: 22 gives the "few" form, 112 gives "many"
    // because its tens value is 12, and 5 gives "many".
    const int tens = count % 100;
    const int ones = count % 10;
    if (ones >= 2 && ones <= 4 && (tens < 12 || tens > 14))
        return kMoreFew;
    return kMoreMany;
}

QString Fill(QString text, int number, const QString& amount)
{
    // The number is substituted first, so the amount's text inserted afterwards is never searched
    // for %d. Every occurrence of each placeholder is replaced.
    text.replace(QLatin1String("%d"), QString::number(number));
    return text.replace(QLatin1String("%s"), amount);
}

} // namespace

int ClickQuantity(int firstPhotoQuantity)
{
    return firstPhotoQuantity > 0 ? 0 : 1;
}

std::optional<int> ParseQuantity(const QString& text)
{
    if (text.isEmpty())
        return std::nullopt;
    // The digits are accumulated in long long and the limit is checked after each one, so even a
    // long digit string cannot overflow. Leading zeros are accepted: "007" gives 7.
    long long value = 0;
    for (QChar c : text) {
        // Only ASCII 0 to 9 pass; other scripts' digits, signs and spaces make the whole text
        // invalid.
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return std::nullopt;
        value = value * 10 + (c.unicode() - '0');
        if (value > kMaxPrintQuantity)
            return std::nullopt;
    }
    return int(value);
}

int SpinQuantity(int current, int step)
{
    // The current value is clamped first, and the sum is widened so a large step cannot overflow.
    // Example: current 3 and step -5 give -2, which is clamped to 0.
    const long long next = (long long)std::clamp(current, 0, kMaxPrintQuantity) + step;
    return int(std::clamp<long long>(next, 0, kMaxPrintQuantity));
}

bool KeyAllowed(const QKeyEvent& event)
{
    // Standard edit shortcuts are accepted before the modifier checks below, which would otherwise
    // refuse keys such as Ctrl+V.
    for (QKeySequence::StandardKey edit : {QKeySequence::SelectAll, QKeySequence::Copy, QKeySequence::Cut,
                                           QKeySequence::Paste, QKeySequence::Undo, QKeySequence::Redo})
        if (event.matches(edit))
            return true;
    // Keypad and Shift are ignored here, so digits typed on the number pad and Shift-selection
    // with the editing keys both pass.
    const Qt::KeyboardModifiers modifiers = event.modifiers() & ~(Qt::KeypadModifier | Qt::ShiftModifier);
    const int key = event.key();
    if (key >= Qt::Key_0 && key <= Qt::Key_9)
        return modifiers == Qt::NoModifier && !(event.modifiers() & Qt::ShiftModifier);
    switch (key) {
    case Qt::Key_Backspace:
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Home:
    case Qt::Key_End:
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Ctrl moves or deletes by words; Alt is a menu's.
        return !(modifiers & (Qt::AltModifier | Qt::MetaModifier));
    default:
        return false;
    }
}

QColor QualityColor(int quality)
{
    // Values 1, 2 and 3 follow CropPrintQuality's grades; 0 and every other value fall to white.
    switch (quality) {
    case 1:
        return QColor(0, 255, 0);
    case 2:
        return QColor(255, 255, 0);
    case 3:
        return QColor(255, 0, 0);
    default:
        return QColor(255, 255, 255);
    }
}

QString QualityLegend()
{
    // The four swatches repeat QualityColor's colours in the order 1, 2, 3, then the rest.
    return QStringLiteral(
        "<table cellspacing=0><tr valign=center><td><table cellspacing=0 cellpadding=0 border=1><tr><td "
        "width=18 height=6 bgcolor=#00ff00></td></tr></table></td><td>- dobra jakość</td></tr><tr "
        "valign=center><td><table cellspacing=0 cellpadding=0 border=1><tr><td width=18 height=6 "
        "bgcolor=#ffff00></td></tr></table></td><td>- średnia jakość</td></tr><tr valign=center><td><table "
        "cellspacing=0 cellpadding=0 border=1><tr><td width=18 height=6 bgcolor=#ff0000></td></tr></table></"
        "td><td>- zła jakość</td></tr><tr valign=center><td><table cellspacing=0 cellpadding=0 border=1><tr><td "
        "width=18 height=6 bgcolor=#ffffff></td></tr></table></td><td>- jakość nieokreślona</td></tr></table>");
}

QString Amount(double value, const QString& currency)
{
    // Always two decimals followed by a space and the currency: 0.4 with "PLN" gives "0.40 PLN".
    return QString::asprintf("%.2f ", value) + currency;
}

QString TierHint(const _format& format, int total, const QString& currency)
{
    if (format.minPrices.empty())
        return {};
    // The name is escaped because the hint is HTML and uses <br> and <b> tags.
    QString text = LoadString(kTierTitle).replace(QLatin1String("%s"), format.name.toHtmlEscaped());
    // The tiers are sorted in a copy, leaving the format unchanged. The stable sort keeps tiers
    // with equal minQuant in their original order.
    std::vector<_format::_minPrice> tiers = format.minPrices;
    std::stable_sort(tiers.begin(), tiers.end(),
                     [](const auto& a, const auto& b) { return a.minQuant < b.minQuant; });
    for (const auto& tier : tiers)
        text += QStringLiteral("<br>") + Fill(LoadString(kTierRow), std::max(tier.minQuant, 1),
                                               Amount(tier.price, currency));
    // The next tier the order can still reach that is cheaper than today.
    const float now = format.GetUnitPrice(total);
    for (const auto& tier : tiers) {
        // Only the first tier in ascending order that lies above the total and is cheaper than the
        // current unit price is hinted. Example: a total of 3 and a tier at 10 give more = 7, and
        // MoreTextId(7) picks the "many" form.
        if (tier.minQuant > total && format.GetUnitPrice(tier.minQuant) < now) {
            const int more = tier.minQuant - total;
            text += QStringLiteral("<br><b>") + Fill(LoadString(MoreTextId(more)), more, Amount(format.GetUnitPrice(tier.minQuant), currency))
                + QStringLiteral("</b>");
            break;
        }
    }
    return text;
}

int LineStep(int hiddenWidth)
{
    // Example: a hidden width of 300 gives a line step of 15 and a page step of 30; a hidden width
    // of 40 gives 5 for both.
    return std::max(hiddenWidth / 20, 5);
}

int PageStep(int hiddenWidth)
{
    return std::max(hiddenWidth / 10, 5);
}

} // namespace zv::formaty
