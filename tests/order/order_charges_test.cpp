/*
 * Checks TOrderCharges against a table of cases. Each case builds the charges from an order
 * amount, a print count, the payment type's extra price, a correction price per print and whether
 * correction is ticked. It then compares the accessors with the correction charge and the "Do
 * zapłaty" total the case expects.
 */
#include "order/order_charges.h"

#include <gtest/gtest.h>

namespace zv {
namespace {

struct ChargeCase {
    const char* name;
    float amount;
    int prints;
    float extra;      // the payment type's extra price
    float correction; // CORRECTION_ADD_PRICE
    bool corrected;   // offered and ticked
    float charge;     // the correction charge
    double total;     // "Do zapłaty"
};

class Charges : public testing::TestWithParam<ChargeCase> {};

TEST_P(Charges, DoZaplatyHoldsEveryCharge)
{
    const ChargeCase& c = GetParam();
    const TOrderCharges charges(c.amount, c.prints, c.extra, c.correction, c.corrected);
    EXPECT_FLOAT_EQ(charges.Amount(), c.amount);
    EXPECT_FLOAT_EQ(charges.ExtraPrice(), c.extra);
    EXPECT_FLOAT_EQ(charges.CorrectionCharge(), c.charge);
    EXPECT_NEAR(charges.Total(), c.total, 1e-5);
}

// The total is amount plus extra price plus correction charge. For example,
// CorrectionTickedChargesEachPrint gives 12.5 + 4.0 + 10 × 0.3 = 19.5, while zero prints, an
// unticked box or a price of 0.00005 per print gives no charge at all.
INSTANTIATE_TEST_SUITE_P(
    ClientPage, Charges,
    testing::Values(ChargeCase{"AmountAlone", 12.5f, 10, 0, 0, false, 0, 12.5},
                    ChargeCase{"PaymentExtraPriceIsAlwaysIn", 12.5f, 10, 4.0f, 0, false, 0, 16.5},
                    ChargeCase{"CorrectionTickedChargesEachPrint", 12.5f, 10, 4.0f, 0.3f, true, 3.0f, 19.5},
                    ChargeCase{"CorrectionNotTickedChargesNothing", 12.5f, 10, 0, 0.3f, false, 0, 12.5},
                    ChargeCase{"CorrectionPriceBelowACentFractionIsNone", 12.5f, 10, 0, 0.00005f, true, 0, 12.5},
                    ChargeCase{"NoPrintsNoCorrectionCharge", 2.0f, 0, 1.0f, 0.3f, true, 0, 3.0}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
} // namespace zv
