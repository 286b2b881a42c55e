#pragma once

#include "order/client_data_checks.h"
#include "records/catalogue_records.h"

#include <QWizardPage>

#include <vector>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace zv {

class IWizardSource;
struct _ClientInfo;
struct _OrderInfo;

// "Twoje zlecenie - dane klienta": the client's data, the pickup point, the
// payment type, remarks and options of the order. Reads and writes the
// order header and the client record it is given (not owned); the server
// is asked through the source. Window thread only.
class TClientSummary final : public QWizardPage {
    Q_OBJECT
public:
    TClientSummary(_OrderInfo& order, _ClientInfo& client, const QString& priceListId, IWizardSource& source,
                   QWidget* parent = nullptr);
    ~TClientSummary() override;

    // Each time the page is shown: options by the server's switches, the
    // figures, and the laboratories and payment types while they are missing.
    void OnSetActive();
    // The fields into the records; whenever the page is left.
    void CopyFieldsToRecords();
    // "Wyślij zdjęcia": every check; a failure is shown with the focus on
    // its field and the page stays. True when the wizard may end.
    bool OnWizardFinish();

    bool validatePage() override { return OnWizardFinish(); }
    void cleanupPage() override { CopyFieldsToRecords(); }

    float ExtraPrice() const { return m_extraPrice; }
    float CorrectionCharge() const { return m_correctionCharge; }

private:
    void OnInitDialog();
    void BuildControls();
    void FillFields();
    void RefreshFigures();
    void FetchLaboratories();
    void FetchPaymentTypes();
    void ApplyCityChoice();
    void ApplyPickupChoice();
    void ApplyPaymentChoice();
    const _LabInfo* LabOfItem(int item) const;
    const _PaymentType* PaymentOfItem(int item) const;
    QWidget* FieldWidget(ClientField field) const;
    bool CheckCodePage();

    _OrderInfo& m_order;
    _ClientInfo& m_client;
    QString m_priceListId;
    IWizardSource& m_source;
    QString m_currency;
    std::vector<_LabInfo> m_labs;
    std::vector<_PaymentType> m_payments;
    QString m_retypedPassword;
    bool m_selectLabOnStart = false;
    float m_correctionPrice = 0;
    float m_amount = 0;
    float m_extraPrice = 0;
    float m_correctionCharge = 0;
    bool m_filling = false;

    QLineEdit* m_nazwisko = nullptr;
    QLineEdit* m_imie = nullptr;
    QLineEdit* m_ulica = nullptr;
    QLineEdit* m_kod = nullptr;
    QLineEdit* m_miasto = nullptr;
    QLineEdit* m_email = nullptr;
    QLineEdit* m_telefon = nullptr;
    QLineEdit* m_komorka = nullptr;
    QLineEdit* m_firma = nullptr;
    QLineEdit* m_nip = nullptr;
    QLineEdit* m_login = nullptr;
    QLineEdit* m_password = nullptr;
    QLineEdit* m_retyped = nullptr;
    QComboBox* m_paymentList = nullptr;
    QLabel* m_cityLabel = nullptr;
    QComboBox* m_cityList = nullptr;
    QComboBox* m_labList = nullptr;
    QLabel* m_extraPriceText = nullptr;
    QPlainTextEdit* m_description = nullptr;
    QPlainTextEdit* m_remarks = nullptr;
    QCheckBox* m_compress = nullptr;
    QCheckBox* m_correct = nullptr;
    QCheckBox* m_facture = nullptr;
    QCheckBox* m_terms = nullptr;
    QLabel* m_termsLink = nullptr;
    QLabel* m_correctionNote = nullptr;
    QWidget* m_helpPane = nullptr;
    QLabel* m_prints = nullptr;
    QLabel* m_total = nullptr;
    QWidget* m_pointsGroup = nullptr;
    QLabel* m_pointsText = nullptr;
};

// Widens a list's drop-down to its longest item.
void FitPopupToItems(QComboBox* combo);
// The figures' font: italic, weight 500, 2 pixels smaller than the box it sits in.
void ApplyTotalsFont(QLabel* prints, QLabel* amount);

} // namespace zv
