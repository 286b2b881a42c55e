/*
 * Provides a wizard page that edits the client's personal record and the order's delivery, payment
 * and option choices, writing into the _OrderInfo and _ClientInfo it holds by reference. The
 * constructor builds the widgets, and OnInitDialog then reads settings from the wizard source and
 * fills the fields. OnSetActive re-reads visibility and price settings on every entry and fetches
 * laboratories and payment types while their lists are empty. The payment, city and pickup lists
 * form a chain: a payment choice rebuilds the lab list through ApplyCityChoice, which ends in
 * ApplyPickupChoice setting lab_id. OnWizardFinish copies the fields back, checks the code page
 * and then the shared finish rules, moving focus to the field at fault.
 */
#include "dialogs/client_summary.h"

#include "base/cp1250.h"
#include "base/message_box.h"
#include "base/string_table.h"
#include "dialogs/wizard_source.h"
#include "order/zelvio_doc.h"
#include "records/client_info.h"
#include "records/lenient_number.h"
#include "records/order_info.h"
#include "widgets/explorer.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSet>
#include <QVBoxLayout>

namespace zv {

namespace {

// The masks as Qt input masks: a digit in each "#" position, "_" shown
// where nothing is typed yet.
QString InputMaskOf(const char* mask)
{
    // For a mask such as "##-###" this gives "00-000;_": each "#" becomes Qt's required-digit
    // character 0, and ";_" sets the blank shown in untyped positions.
    return QString::fromLatin1(mask).replace(u'#', u'0') + QStringLiteral(";_");
}

QLineEdit* MaskedEdit(const char* mask, const char* name)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setInputMask(InputMaskOf(mask));
    return edit;
}

QLineEdit* PlainEdit(const char* name, QLineEdit::EchoMode echo = QLineEdit::Normal)
{
    auto* edit = new QLineEdit;
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(echo);
    return edit;
}

QComboBox* List(const char* name)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QLatin1String(name));
    combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    combo->setMinimumContentsLength(16);
    return combo;
}

// What a masked field shows: the typed characters, "_" where nothing was
// typed, and the mask's own characters; the checks read it so.
QString ShownText(const QLineEdit* edit)
{
    // Unlike text(), which drops the blank characters, displayText keeps the underscores, so a
    // partly typed postal code or phone number is stored with its gaps.
    return edit->displayText();
}

} // namespace

void FitPopupToItems(QComboBox* combo)
{
    // Widens only the popup, to the widest item in column 0 plus 24 pixels, while the closed combo
    // keeps the size it adjusts to.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
}

void ApplyTotalsFont(QLabel* prints, QLabel* amount)
{
    QFont font = prints->font();
    font.setItalic(true);
    font.setWeight(QFont::Medium);
    // The pixel size is two less than the label's hinted height, floored at 8; for example, a hint
    // of 17 gives 15 px. Both figures share the font so they match.
    font.setPixelSize(qMax(8, prints->sizeHint().height() - 2));
    prints->setFont(font);
    amount->setFont(font);
}

TClientSummary::TClientSummary(_OrderInfo& order, _ClientInfo& client, const QString& priceListId,
                               IWizardSource& source, QWidget* parent)
    : QWizardPage(parent), m_order(order), m_client(client), m_priceListId(priceListId), m_source(source)
{
    setObjectName(QStringLiteral("TClientSummary"));
    setProperty("pageTitle", QStringLiteral("Twoje zlecenie - dane klienta"));
    // The widgets must exist before OnInitDialog, which reads the source into them and hides or
    // disables some of them.
    BuildControls();
    OnInitDialog();
}

TClientSummary::~TClientSummary() = default;

void TClientSummary::BuildControls()
{
    m_nazwisko = PlainEdit("nazwisko");
    m_imie = PlainEdit("imie");
    m_ulica = PlainEdit("ulica");
    m_kod = MaskedEdit(kPostalCodeMask, "kod");
    m_miasto = PlainEdit("miasto");
    m_email = PlainEdit("email");
    m_telefon = MaskedEdit(kPhoneMask, "telefon");
    m_komorka = MaskedEdit(kMobileMask, "komorka");
    m_firma = PlainEdit("firma");
    m_nip = PlainEdit("nip");
    m_login = PlainEdit("login");
    m_password = PlainEdit("password", QLineEdit::Password);
    m_retyped = PlainEdit("retypedPassword", QLineEdit::Password);

    // Two pairs of label and field per row, so the page fits its minimum size.
    auto* personal = new QGroupBox(QStringLiteral("Dane klienta"));
    auto* form = new QGridLayout(personal);
    const std::pair<const char*, QLineEdit*> rows[] = {
        {"Nazwisko:", m_nazwisko},     {"Imię:", m_imie},           {"Ulica i numer:", m_ulica},
        {"Kod poczt:", m_kod},         {"Miasto:", m_miasto},       {"e-mail:", m_email},
        {"Nr telefonu:", m_telefon},   {"Tel. komórkowy:", m_komorka}, {"Firma:", m_firma},
        {"NIP:", m_nip},               {"Login:", m_login},         {"Hasło:", m_password},
        {"Powtórz hasło:", m_retyped},
    };
    // Each entry goes to row i/2, with the label in column (i%2)*2 and the field in the next
    // column. Entry 3 (Kod poczt) lands in row 1, columns 2 and 3, and the thirteenth entry sits
    // alone in row 6.
    for (int i = 0; i < int(std::size(rows)); ++i) {
        auto* label = new QLabel(QString::fromUtf8(rows[i].first));
        label->setBuddy(rows[i].second);
        form->addWidget(label, i / 2, (i % 2) * 2);
        form->addWidget(rows[i].second, i / 2, (i % 2) * 2 + 1);
    }
    // Only the field columns stretch, so the labels keep their natural width.
    form->setColumnStretch(1, 1);
    form->setColumnStretch(3, 1);

    m_paymentList = List("payment");
    m_cityLabel = new QLabel(QStringLiteral("Miasto:"));
    m_cityLabel->setObjectName(QStringLiteral("cityLabel"));
    m_cityList = List("city");
    m_labList = List("lab");
    m_extraPriceText = new QLabel;
    m_extraPriceText->setObjectName(QStringLiteral("extraPrice"));
    m_description = new QPlainTextEdit;
    m_description->setObjectName(QStringLiteral("labDescription"));
    m_description->setReadOnly(true);
    m_description->setMinimumHeight(60);
    m_remarks = new QPlainTextEdit;
    m_remarks->setObjectName(QStringLiteral("remarks"));
    m_remarks->setMaximumHeight(80);

    auto* delivery = new QGroupBox(QStringLiteral("Odbiór i płatność"));
    auto* grid = new QGridLayout(delivery);
    grid->addWidget(new QLabel(QStringLiteral("Sposób zapłaty:")), 0, 0);
    grid->addWidget(m_paymentList, 0, 1);
    grid->addWidget(m_cityLabel, 1, 0);
    grid->addWidget(m_cityList, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Sposób odbioru:")), 2, 0);
    grid->addWidget(m_labList, 2, 1);
    grid->addWidget(m_extraPriceText, 3, 1);
    // The lists keep their own heights at the top; the room the description
    // beside them takes goes to an empty row below, and a hidden city row
    // leaves no gap (the pickup list takes its place).
    grid->addWidget(m_description, 0, 2, 5, 1);
    grid->setRowStretch(4, 1);
    grid->addWidget(new QLabel(QStringLiteral("Uwagi:")), 5, 0, Qt::AlignTop);
    grid->addWidget(m_remarks, 5, 1, 1, 2);
    grid->setColumnStretch(2, 1);

    m_compress = new QCheckBox(QStringLiteral("Kompresuj zdjęcia"));
    m_compress->setObjectName(QStringLiteral("compress"));
    m_correct = new QCheckBox(QStringLiteral("Proszę o korektę barw"));
    m_correct->setObjectName(QStringLiteral("correctcolors"));
    m_facture = new QCheckBox(QStringLiteral("Proszę o fakturę"));
    m_facture->setObjectName(QStringLiteral("sendfacture"));
    m_correctionNote = new QLabel;
    m_correctionNote->setObjectName(QStringLiteral("correctionNote"));
    m_terms = new QCheckBox;
    m_terms->setObjectName(QStringLiteral("terms"));
    m_termsLink = new QLabel;
    m_termsLink->setObjectName(QStringLiteral("termsLink"));
    m_termsLink->setOpenExternalLinks(true);
    m_terms->hide();
    m_termsLink->hide();

    m_pointsGroup = new QGroupBox(QStringLiteral("Twoje punkty"));
    m_pointsGroup->setObjectName(QStringLiteral("points"));
    auto* pointsLayout = new QHBoxLayout(m_pointsGroup);
    m_pointsText = new QLabel;
    m_pointsText->setObjectName(QStringLiteral("pointsText"));
    pointsLayout->addWidget(m_pointsText);
    auto* usePoints = new QCheckBox(QStringLiteral("Zapłać punktami"));
    usePoints->setObjectName(QStringLiteral("usePoints"));
    pointsLayout->addWidget(usePoints);
    // Points never reduce the amount: the group stays hidden.
    m_pointsGroup->hide();

    m_prints = new QLabel;
    m_prints->setObjectName(QStringLiteral("prints"));
    m_total = new QLabel;
    m_total->setObjectName(QStringLiteral("amount"));
    for (QLabel* figure : {m_prints, m_total}) {
        figure->setFrameShape(QFrame::StyledPanel);
        figure->setMinimumWidth(110);
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    auto* options = new QVBoxLayout;
    options->addWidget(m_compress);
    auto* correctRow = new QHBoxLayout;
    correctRow->addWidget(m_correct);
    correctRow->addWidget(m_correctionNote);
    correctRow->addStretch();
    options->addLayout(correctRow);
    options->addWidget(m_facture);
    auto* termsRow = new QHBoxLayout;
    termsRow->addWidget(m_terms);
    termsRow->addWidget(m_termsLink);
    termsRow->addStretch();
    options->addLayout(termsRow);

    auto* figures = new QGridLayout;
    figures->addWidget(new QLabel(QStringLiteral("Liczba odbitek")), 0, 0);
    figures->addWidget(m_prints, 0, 1);
    figures->addWidget(new QLabel(QStringLiteral("Do zapłaty")), 1, 0);
    figures->addWidget(m_total, 1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addLayout(options, 1);
    bottom->addWidget(m_pointsGroup);
    bottom->addLayout(figures);

    m_helpPane = new QWidget;
    m_helpPane->setObjectName(QStringLiteral("help"));
    m_helpPane->setMinimumWidth(220);
    auto* helpLayout = new QVBoxLayout(m_helpPane);
    helpLayout->setContentsMargins(0, 0, 0, 0);

    auto* left = new QVBoxLayout;
    left->addWidget(personal);
    left->addWidget(delivery, 1);
    auto* top = new QHBoxLayout;
    top->addLayout(left, 3);
    top->addWidget(m_helpPane, 2);
    auto* page = new QVBoxLayout(this);
    page->addLayout(top, 1);
    page->addLayout(bottom);

    // activated fires only on a user's pick, not on the setCurrentIndex calls in the fetch and
    // apply methods, so those methods call the Apply functions themselves after refilling a list.
    connect(m_paymentList, &QComboBox::activated, this, [this] { ApplyPaymentChoice(); });
    connect(m_cityList, &QComboBox::activated, this, [this] { ApplyCityChoice(); });
    connect(m_labList, &QComboBox::activated, this, [this] { ApplyPickupChoice(); });
    connect(m_compress, &QCheckBox::toggled, this, [this](bool on) { m_order.compress = on; });
    connect(m_facture, &QCheckBox::toggled, this, [this](bool on) { m_order.sendfacture = on; });
    connect(m_correct, &QCheckBox::toggled, this, [this](bool on) {
        // OnInitDialog's setChecked triggers this toggle while m_filling is set. Without the
        // guard, RefreshFigures would ask the source for totals before the page is filled.
        if (m_filling)
            return;
        m_order.correctcolors = on;
        RefreshFigures();
    });
}

void TClientSummary::OnInitDialog()
{
    // The currency name is cached for the correction note, the surcharge text, the totals and the
    // points text.
    m_currency = m_source.CurrencyName();

    const QString help = m_source.ConfigVal(QStringLiteral("CLIENT_SUMMARY_HELP"));
    if (help.isEmpty()) {
        m_helpPane->hide();
    } else {
        // The browser is made only when there is a page to show.
        auto* browser = new CExplorer(m_helpPane);
        browser->setObjectName(QStringLiteral("helpBrowser"));
        m_helpPane->layout()->addWidget(browser);
        browser->Navigate2(help);
    }

    // Only the exact value "1" turns this on. The lab and city lists are then disabled,
    // FetchLaboratories keeps only the order's lab, and FetchPaymentTypes treats the lab as fixed.
    m_selectLabOnStart = m_source.ConfigVal(QStringLiteral("SELECT_LAB_ON_START")) == u"1";
    if (m_selectLabOnStart) {
        m_labList->setEnabled(false);
        m_cityList->setEnabled(false);
    }

    m_filling = true;
    m_compress->setChecked(m_order.compress);
    m_correct->setChecked(m_order.correctcolors);
    m_filling = false;
    ApplyTotalsFont(m_prints, m_total);
    // Only a client without an id (id 0) may type a login; a known client's login stays read-only.
    m_login->setEnabled(m_client.id == 0);
    FillFields();
}

void TClientSummary::FillFields()
{
    m_nazwisko->setText(m_client.nazwisko);
    m_imie->setText(m_client.imie);
    m_ulica->setText(m_client.ulica);
    m_kod->setText(m_client.kod);
    m_miasto->setText(m_client.miasto);
    m_email->setText(m_client.email);
    m_telefon->setText(m_client.telefon);
    m_komorka->setText(m_client.komorka);
    m_firma->setText(m_client.firma);
    m_nip->setText(m_client.nip);
    m_login->setText(m_client.login);
    m_password->setText(m_client.password);
    m_retyped->setText(m_retypedPassword);
    m_remarks->setPlainText(m_order.remarks);
    m_facture->setChecked(m_order.sendfacture);
}

void TClientSummary::CopyFieldsToRecords()
{
    m_client.nazwisko = m_nazwisko->text();
    m_client.imie = m_imie->text();
    m_client.ulica = m_ulica->text();
    m_client.kod = ShownText(m_kod);
    m_client.miasto = m_miasto->text();
    m_client.email = m_email->text();
    m_client.telefon = ShownText(m_telefon);
    m_client.komorka = ShownText(m_komorka);
    m_client.firma = m_firma->text();
    m_client.nip = m_nip->text();
    m_client.login = m_login->text();
    m_client.password = m_password->text();
    // The retyped password lives on the page, not in the client record, and reaches the finish
    // check through _ClientPageState.
    m_retypedPassword = m_retyped->text();
    m_order.remarks = m_remarks->toPlainText();
    m_order.compress = m_compress->isChecked();
    m_order.correctcolors = m_correct->isChecked();
    m_order.sendfacture = m_facture->isChecked();
}

void TClientSummary::OnSetActive()
{
    // Every entry to the page re-reads these settings from the source. Hiding the correction
    // option also hides its price note, and a hidden box no longer counts in RefreshFigures.
    const bool hideCorrection = m_source.ConfigVal(QStringLiteral("HIDE_CORRECT_COLORS_OPTION")) == u"1";
    m_correct->setVisible(!hideCorrection);
    if (!hideCorrection) {
        // The setting is parsed leniently from Latin-1 bytes. The note shows only for a price
        // IsSignificant accepts, with two decimals: 1.5 is shown as "1.50" followed by the
        // currency.
        m_correctionPrice =
            float(LenientDouble(m_source.ConfigVal(QStringLiteral("CORRECTION_ADD_PRICE")).toLatin1()));
        if (IsSignificant(m_correctionPrice)) {
            m_correctionNote->setText(FillPlaceholders(
                LoadString(129), {QString::asprintf("%.2f", double(m_correctionPrice)), m_currency}));
            m_correctionNote->show();
        } else {
            m_correctionNote->hide();
        }
    } else {
        m_correctionNote->hide();
    }
    m_compress->setVisible(m_source.ConfigVal(QStringLiteral("HIDE_COMPRESSION_OPTION")) != u"1");
    m_facture->setVisible(m_source.ConfigVal(QStringLiteral("HIDE_FACTURE_OPTION")) != u"1");

    const QString terms = m_source.ConfigVal(QStringLiteral("REGULAMIN_LINK"));
    // Without a link, the terms box stays hidden as BuildControls left it; this method never hides
    // it again once shown. Both parts are HTML-escaped, so quotes or angle brackets in them stay
    // text inside the anchor.
    if (!terms.isEmpty()) {
        QString text = m_source.ConfigVal(QStringLiteral("REGULAMIN_LINK_TEXT"));
        if (text.isEmpty())
            text = QStringLiteral("Akceptuję regulamin");
        m_termsLink->setText(QStringLiteral("<a href=\"%1\">%2</a>").arg(terms.toHtmlEscaped(), text.toHtmlEscaped()));
        m_terms->show();
        m_termsLink->show();
    }

    // The totals are refreshed first because the correction price read above feeds into them.
    RefreshFigures();
    // The lists are fetched only while empty, so a failed fetch is retried on the next entry and a
    // successful one is not repeated. Laboratories come first because FetchPaymentTypes offers
    // only types that some loaded lab accepts.
    if (m_labs.empty())
        FetchLaboratories();
    if (m_payments.empty())
        FetchPaymentTypes();

    m_pointsText->setText(TZelvioDoc::PointsText(m_client.punkty, m_currency));
}

void TClientSummary::FetchLaboratories()
{
    std::vector<_LabInfo> labs;
    // On failure nothing changes, and m_labs stays empty for the next attempt.
    if (!m_source.GetLaboratories(m_priceListId, labs))
        return;
    // With the lab fixed at start, only the order's own lab survives: lab ids 3, 7 and 9 with
    // lab_id 7 leave just 7. A lab_id that matches none leaves the list empty.
    if (m_selectLabOnStart)
        std::erase_if(labs, [this](const _LabInfo& lab) { return lab.id != m_order.lab_id; });
    m_labs = std::move(labs);

    QStringList cities;
    QString chosenCity;
    // Cities are kept in first-seen order without duplicates, and chosenCity is the city of the
    // order's current lab, if it is loaded.
    for (const _LabInfo& lab : m_labs) {
        if (!cities.contains(lab.miasto))
            cities << lab.miasto;
        if (lab.id == m_order.lab_id)
            chosenCity = lab.miasto;
    }
    m_cityList->clear();
    // The blank first entry stands for every city, since inCity in ApplyCityChoice treats empty
    // text as a match.
    m_cityList->addItem(QString());
    // The city list shows only for two or more distinct cities. findText returns -1 for a city it
    // lacks, and qMax turns that into the blank entry.
    if (cities.size() > 1) {
        m_cityList->addItems(cities);
        const int chosen = chosenCity.isEmpty() ? 0 : m_cityList->findText(chosenCity, Qt::MatchExactly);
        m_cityList->setCurrentIndex(qMax(0, chosen));
        m_cityLabel->show();
        m_cityList->show();
        FitPopupToItems(m_cityList);
    } else {
        // The layout moves the pickup list up into the city list's place.
        m_cityLabel->hide();
        m_cityList->hide();
    }
    // The lab list is rebuilt for the selected city. On the first fetch no payment list exists
    // yet, so every lab is offered.
    ApplyCityChoice();
}

void TClientSummary::FetchPaymentTypes()
{
    std::vector<_PaymentType> types;
    // A failed fetch leaves m_payments as it was, empty on the first entry, so it is tried again
    // later.
    if (!m_source.GetPaymentTypes(types))
        return;
    m_payments = std::move(types);

    m_paymentList->clear();
    // A prompt entry with data -1 heads the list only when there is more than one type;
    // PaymentOfItem maps -1 to null.
    if (m_payments.size() > 1)
        m_paymentList->addItem(LoadString(32855), -1);
    // The lab counts as fixed when its list was disabled at start and the order names a lab. Only
    // types listing that lab are then offered.
    const bool fixedLab = !m_labList->isEnabled() && m_order.lab_id > 0;
    for (size_t i = 0; i < m_payments.size(); ++i) {
        const _PaymentType& type = m_payments[i];
        if (fixedLab && !type.labsids.contains(m_order.lab_id))
            continue;
        // A type appears only if some loaded lab accepts it: with types accepting labs {2} and {5}
        // and only lab 5 loaded, just the second is listed. Item data is the index in m_payments,
        // not the type's id.
        const bool offered = std::any_of(m_labs.begin(), m_labs.end(),
                                         [&](const _LabInfo& lab) { return type.labsids.contains(lab.id); });
        if (offered)
            m_paymentList->addItem(type.name, int(i));
    }
    FitPopupToItems(m_paymentList);
    // The first entry, the prompt when present, is selected; an empty list selects nothing.
    m_paymentList->setCurrentIndex(m_paymentList->count() > 0 ? 0 : -1);
    ApplyPaymentChoice();
}

const _LabInfo* TClientSummary::LabOfItem(int item) const
{
    if (item < 0)
        return nullptr;
    const int index = m_labList->itemData(item).toInt();
    // Item data is an index into m_labs. A prompt's -1, or an index outside the current vector
    // after a refetch, gives null instead of a dangling pointer.
    return index >= 0 && index < int(m_labs.size()) ? &m_labs[size_t(index)] : nullptr;
}

const _PaymentType* TClientSummary::PaymentOfItem(int item) const
{
    if (item < 0)
        return nullptr;
    const int index = m_paymentList->itemData(item).toInt();
    return index >= 0 && index < int(m_payments.size()) ? &m_payments[size_t(index)] : nullptr;
}

void TClientSummary::ApplyCityChoice()
{
    const _PaymentType* payment = PaymentOfItem(m_paymentList->currentIndex());
    // With no current city (an empty city list) the lab list is kept as it was. A hidden city list
    // still has its blank entry selected, so the rebuild covers every city.
    if (m_cityList->currentIndex() >= 0) {
        m_labList->clear();
        // The prompt entry carries -1 so that LabOfItem returns null for it.
        m_labList->addItem(LoadString(32853), -1);
        const QString city = m_cityList->currentText();
        auto inCity = [&](const _LabInfo& lab) { return city.isEmpty() || lab.miasto == city; };
        int added = 0;
        if (payment) {
            for (size_t i = 0; i < m_labs.size(); ++i) {
                if (inCity(m_labs[i]) && payment->labsids.contains(m_labs[i].id)) {
                    m_labList->addItem(m_labs[i].name, int(i));
                    ++added;
                }
            }
        }
        // A single match needs no prompt, so the prompt is removed and that lab ends up selected.
        // With no payment, or no lab in the city taking it, every lab in the city follows the
        // prompt instead: labs A and B, neither taking the payment, give prompt, A, B.
        if (added == 1) {
            m_labList->removeItem(0);
        } else if (added == 0) {
            for (size_t i = 0; i < m_labs.size(); ++i)
                if (inCity(m_labs[i]))
                    m_labList->addItem(m_labs[i].name, int(i));
        }
        FitPopupToItems(m_labList);
    }

    // The first entry, usually the prompt, is selected, unless the lab is fixed at start, in which
    // case the entry whose lab matches lab_id wins.
    int selected = m_labList->count() > 0 ? 0 : -1;
    if (m_selectLabOnStart) {
        for (int item = 0; item < m_labList->count(); ++item) {
            const _LabInfo* lab = LabOfItem(item);
            if (lab && lab->id == m_order.lab_id)
                selected = item;
        }
    }
    m_labList->setCurrentIndex(selected);
    ApplyPickupChoice();
}

void TClientSummary::ApplyPickupChoice()
{
    const _LabInfo* lab = LabOfItem(m_labList->currentIndex());
    // The prompt or an empty list writes lab_id 0 and clears the description.
    m_order.lab_id = lab ? lab->id : 0;
    m_description->setPlainText(lab ? lab->description : QString());
}

void TClientSummary::ApplyPaymentChoice()
{
    const _PaymentType* payment = PaymentOfItem(m_paymentList->currentIndex());
    // Choosing the prompt clears the payment id, the external engine and the surcharge together.
    m_order.payment_id = payment ? payment->id : 0;
    m_order.payment_extengine = payment ? payment->extengine : QString();
    m_extraPrice = payment ? payment->add_price : 0.0f;
    m_extraPriceText->setText(IsSignificant(m_extraPrice)
                                  ? FillPlaceholders(LoadString(32854), {QString::asprintf("%.2f", double(m_extraPrice)),
                                                                         m_currency})
                                  : QString());
    // The offered labs depend on the payment, so the lab list is rebuilt, which can reset lab_id.
    // The totals then pick up the new surcharge.
    ApplyCityChoice();
    RefreshFigures();
}

void TClientSummary::RefreshFigures()
{
    const _OrderTotals totals = m_source.Totals();
    // The source's totals are combined with the payment surcharge and the correction price.
    // Correction is charged only when its box is checked and not hidden.
    const TOrderCharges charges(totals.price, totals.prints, m_extraPrice, m_correctionPrice,
                                m_correct->isChecked() && !m_correct->isHidden());
    m_amount = charges.Amount();
    m_correctionCharge = charges.CorrectionCharge();
    // The correction charge worked out here is written into the order so that it goes with it.
    m_order.correctionPrice = m_correctionCharge;
    m_prints->setText(QString::asprintf("%d", totals.prints));
    m_total->setText(FormatAmount(charges.Total(), m_currency) + u' ');
}

QWidget* TClientSummary::FieldWidget(ClientField field) const
{
    switch (field) {
    case ClientField::Terms: return m_terms;
    case ClientField::Nazwisko: return m_nazwisko;
    case ClientField::Imie: return m_imie;
    case ClientField::Ulica: return m_ulica;
    case ClientField::Kod: return m_kod;
    case ClientField::Miasto: return m_miasto;
    case ClientField::Telefon: return m_telefon;
    case ClientField::Login: return m_login;
    case ClientField::Password: return m_password;
    case ClientField::RetypedPassword: return m_retyped;
    case ClientField::Lab: return m_labList;
    case ClientField::Payment: return m_paymentList;
    case ClientField::Email: return m_email;
    case ClientField::None: break;
    }
    // ClientField::None, or any value not listed, gives null, and OnWizardFinish then moves no
    // focus.
    return nullptr;
}

bool TClientSummary::CheckCodePage()
{
    // Every text travels in code page 1250; a character it cannot hold is
    // refused at its field instead of reaching the server changed.
    const struct {
        QWidget* widget;
        QString label;
        QString text;
    } fields[] = {
        {m_nazwisko, QStringLiteral("Nazwisko"), m_nazwisko->text()},
        {m_imie, QStringLiteral("Imię"), m_imie->text()},
        {m_ulica, QStringLiteral("Ulica i numer"), m_ulica->text()},
        {m_miasto, QStringLiteral("Miasto"), m_miasto->text()},
        {m_email, QStringLiteral("e-mail"), m_email->text()},
        {m_firma, QStringLiteral("Firma"), m_firma->text()},
        {m_nip, QStringLiteral("NIP"), m_nip->text()},
        {m_login, QStringLiteral("Login"), m_login->text()},
        {m_password, QStringLiteral("Hasło"), m_password->text()},
        {m_retyped, QStringLiteral("Powtórz hasło"), m_retyped->text()},
        {m_remarks, QStringLiteral("Uwagi"), m_remarks->toPlainText()},
    };
    for (const auto& field : fields) {
        // Fields are tried in the listed order. The first text that cp1250::encode cannot encode
        // gets the message naming its label and takes the focus.
        if (cp1250::encode(field.text))
            continue;
        ShowMessage(FillPlaceholders(LoadString(32895), {field.label}), MsgIcon::None, MsgButtons::Ok);
        field.widget->setFocus();
        return false;
    }
    return true;
}

bool TClientSummary::OnWizardFinish()
{
    // Fields are copied first, so the checks and the records see what was typed, even when
    // finishing then fails.
    CopyFieldsToRecords();
    _ClientPageState page;
    page.retypedPassword = m_retypedPassword;
    page.termsShown = !m_terms->isHidden();
    page.termsAccepted = m_terms->isChecked();
    // The code-page check is skipped when the terms box is shown but unchecked, and
    // CheckClientFinish, which receives both flags, decides that case.
    if (!(page.termsShown && !page.termsAccepted) && !CheckCodePage())
        return false;

    const _FinishCheck check = CheckClientFinish(
        m_client, m_order, page, [this](const QString& login, const QString& email) {
            return m_source.IsLoginTaken(login, email);
        });
    if (check.passed)
        return true;
    // A failed check supplies the message's string id and the field to focus, and focus moves only
    // when that field has a widget.
    ShowMessage(LoadString(check.messageId), MsgIcon::None, MsgButtons::Ok);
    if (QWidget* widget = FieldWidget(check.focus))
        widget->setFocus();
    return false;
}

} // namespace zv
