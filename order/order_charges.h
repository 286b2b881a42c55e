#pragma once

namespace zv {

// Amounts smaller than this count as zero on the wizard's pages.
bool IsSignificant(double value);

// What the client data page charges ("Do zapłaty"): the order's amount
// (open price included), the chosen payment type's extra price, and, when
// colour correction is offered and ticked, its price per print. The one
// rule for every moment the figures change, so the extra price is never
// dropped. Amounts below 0.0001 count as none.
class TOrderCharges {
public:
    TOrderCharges(float orderAmount, int prints, float extraPrice, float correctionPrice, bool correction);

    float Amount() const { return m_amount; }
    float ExtraPrice() const { return m_extraPrice; }
    // prints times the correction price; 0 without correction. The order
    // header carries it.
    float CorrectionCharge() const { return m_correctionCharge; }
    // All three, in double precision as shown.
    double Total() const;

private:
    float m_amount;
    float m_extraPrice;
    float m_correctionCharge;
};

} // namespace zv
