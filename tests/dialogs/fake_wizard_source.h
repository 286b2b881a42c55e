#pragma once

// A wizard source that answers from memory, so the pages run without a
// server; a switched-off source fails every request like a server gone away.

#include "dialogs/wizard_source.h"
#include "order/zelvio_doc.h"

#include <QMap>

#include <functional>

namespace zv::test {

class FakeWizardSource final : public IWizardSource {
public:
    QMap<QString, QString> config;
    std::vector<_LabInfo> labs;
    std::vector<_PaymentType> payments;
    std::vector<_Kadrowanie> crops;
    QMap<QString, QStringList> papers;
    bool serverUp = true;
    bool loginTaken = false;
    int loginQueries = 0;
    int labRequests = 0;
    int paymentRequests = 0;
    QMap<QString, int> paperRequests;
    // The order's totals; the summary tests compute them from the photos.
    std::function<_OrderTotals()> totals = [] { return _OrderTotals{}; };

    QString ConfigVal(const QString& key) override { return serverUp ? config.value(key) : QString(); }
    QString CurrencyName() override { return QStringLiteral("PLN"); }
    bool GetLaboratories(const QString&, std::vector<_LabInfo>& out) override
    {
        ++labRequests;
        if (serverUp)
            out = labs;
        return serverUp;
    }
    bool GetPaymentTypes(std::vector<_PaymentType>& out) override
    {
        ++paymentRequests;
        if (serverUp)
            out = payments;
        return serverUp;
    }
    bool GetKadrowania(std::vector<_Kadrowanie>& out) override
    {
        if (serverUp)
            out = crops;
        return serverUp;
    }
    bool GetGradations(const QString& formatId, QStringList& names) override
    {
        ++paperRequests[formatId];
        if (!serverUp || !papers.contains(formatId))
            return false;
        names += papers.value(formatId);
        return true;
    }
    bool IsLoginTaken(const QString&, const QString&) override
    {
        ++loginQueries;
        return serverUp && loginTaken;
    }
    _OrderTotals Totals() override { return totals(); }
};

} // namespace zv::test
