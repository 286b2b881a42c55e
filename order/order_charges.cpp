/*
 * Builds the client data page's charges: the correction charge is fixed at construction, and the
 * total is summed in double when asked.
 */
#include "order/order_charges.h"

#include <cmath>

namespace zv {

bool IsSignificant(double value)
{
    return std::fabs(value) >= 0.0001;
}

TOrderCharges::TOrderCharges(float orderAmount, int prints, float extraPrice, float correctionPrice, bool correction)
    : m_amount(orderAmount), m_extraPrice(extraPrice),
      m_correctionCharge(correction && IsSignificant(correctionPrice) ? float(prints) * correctionPrice : 0.0f)
{
}

double TOrderCharges::Total() const
{
    return double(m_amount) + double(m_correctionCharge) + double(m_extraPrice);
}

} // namespace zv
