/*
 * Checks an order against each format's minimum and maximum quantity and against the minimal order
 * price, returning the first failure with its message, or showing it. Formats are checked in
 * price-list order before the price. A format with no prints is skipped, and maximums apply only
 * under OrderLimitsRules::All.
 */
#include "order/order_limits.h"

#include "base/message_box.h"
#include "base/string_table.h"
#include "photos/thumbs_array.h"
#include "records/lenient_number.h"
#include "records/price_list.h"

namespace zv {

namespace {

constexpr int kBelowMinimum = 32843;
constexpr int kAboveMaximum = 32867;
constexpr int kBelowMinimalPrice = 32842;

_OrderLimitFailure Failure(int id, const QStringList& args, int format)
{
    return {id, LoadString(id, args), format};
}

} // namespace

std::optional<_OrderLimitFailure> FindOrderLimitFailure(TThumbsArray& photos, const TPriceList& prices,
                                                        OrderLimitsRules rules, const _OrderLimitsContext& context)
{
    for (int index = 0; index < prices.GetSize(); ++index) {
        photos.CountFormat(index);
        const int total = photos.GetFormatTotal(index);
        if (total <= 0)
            continue;
        const _format& format = prices.GetAt(index);
        const int minimum = format.GetMinQuantity();
        if (total < minimum)
            return Failure(kBelowMinimum, {format.name, QString::number(minimum)}, index);
        if (rules == OrderLimitsRules::All) {
            const int maximum = format.GetMaxQuantity();
            // A maximum below 1 means none: maximum 0 with 500 prints passes.
            if (maximum >= 1 && total > maximum)
                return Failure(kAboveMaximum, {format.name, QString::number(maximum)}, index);
        }
    }
    const QString minimalText = context.minimalOrderPrice ? context.minimalOrderPrice() : QString();
    // The minimal price arrives as text; a missing callback or a value read as 0 or less skips the
    // price check.
    const int minimalPrice = LenientInt(minimalText.toUtf8());
    if (minimalPrice <= 0)
        return std::nullopt;
    const double amount = context.orderAmount ? context.orderAmount() : 0.0;
    // Only an amount strictly below fails: minimum 50 passes an amount of 50.00 and fails 49.99;
    // without an amount callback the amount counts as 0.
    if (double(minimalPrice) > amount) {
        const QString currency = context.currencyName ? context.currencyName() : QString();
        // Format -1 marks a failure not tied to any format.
        return Failure(kBelowMinimalPrice, {QString::number(minimalPrice), currency}, -1);
    }
    return std::nullopt;
}

bool CheckOrderLimits(TThumbsArray& photos, const TPriceList& prices, OrderLimitsRules rules,
                      const _OrderLimitsContext& context)
{
    const auto failure = FindOrderLimitFailure(photos, prices, rules, context);
    if (!failure)
        return true;
    ShowMessage(failure->message, MsgIcon::Warning);
    return false;
}

} // namespace zv
