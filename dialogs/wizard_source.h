#pragma once

// What the order wizard's pages ask of the laboratory's server and of the
// document. The window gives the production source; tests give their own.

#include "order/order_charges.h"
#include "records/catalogue_records.h"

#include <QString>
#include <QStringList>

#include <vector>

namespace zv {

class TZelvioDoc;
struct _OrderTotals;

class IWizardSource {
public:
    virtual ~IWizardSource() = default;

    // A configuration value; empty when the server has none or cannot be asked.
    virtual QString ConfigVal(const QString& key) = 0;
    // The name shown after every amount.
    virtual QString CurrencyName() = 0;
    virtual bool GetLaboratories(const QString& priceListId, std::vector<_LabInfo>& labs) = 0;
    virtual bool GetPaymentTypes(std::vector<_PaymentType>& types) = 0;
    // The crop options, asked for with the document's login.
    virtual bool GetKadrowania(std::vector<_Kadrowanie>& options) = 0;
    // Appends the paper names of one format.
    virtual bool GetGradations(const QString& formatId, QStringList& names) = 0;
    // True when the server knows the login or the e-mail; a failed request
    // counts as free.
    virtual bool IsLoginTaken(const QString& login, const QString& email) = 0;
    // The document's prints, amount and bytes, nothing removed.
    virtual _OrderTotals Totals() = 0;
};

// The production source: one short-lived connector per request, the
// document's login and totals. Blocks on the window thread.
class TServerWizardSource final : public IWizardSource {
public:
    explicit TServerWizardSource(TZelvioDoc& doc) : m_doc(doc) {}

    QString ConfigVal(const QString& key) override;
    QString CurrencyName() override;
    bool GetLaboratories(const QString& priceListId, std::vector<_LabInfo>& labs) override;
    bool GetPaymentTypes(std::vector<_PaymentType>& types) override;
    bool GetKadrowania(std::vector<_Kadrowanie>& options) override;
    bool GetGradations(const QString& formatId, QStringList& names) override;
    bool IsLoginTaken(const QString& login, const QString& email) override;
    _OrderTotals Totals() override;

private:
    TZelvioDoc& m_doc;
};

// "%.2f %s": an amount with the currency name.
QString FormatAmount(double amount, const QString& currency);

} // namespace zv
