/*
 * Builds one line of the order summary for a single photo in a single format. The line has a
 * preview square coloured by print quality, the format and file names, paper, crop and
 * colour-effect lists, and a row of quantity × unit price = line total. List choices are written
 * straight into the photo's entry for the format; quantity changes go to the photo and are
 * reported to the summary page, which also supplies the currency and price list. InitLine must run
 * once before edits count, and the preview is built only by LoadPreview.
 */
#include "dialogs/image_summary.h"

#include "base/string_table.h"
#include "dialogs/order_summary_page.h"
#include "dialogs/wizard_source.h"
#include "photos/thumbs_array.h"
#include "preview/thumb_preview.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QVBoxLayout>

namespace zv {

namespace {

constexpr int kPreviewSize = 140;

QStringList ColorEffects()
{
    // Effect names come from the string table in list order; item 0 is the default.
    return {LoadString(32846), LoadString(32847), LoadString(32848)};
}

// The first item beginning with text, case ignored; -1 for none.
int FirstStartingWith(const QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).startsWith(text, Qt::CaseInsensitive))
            return i;
    return -1;
}

// Exact match with case ignored, used by the Select functions; InitLine only needs the stored
// value to be a prefix.
int SameText(const QComboBox* combo, const QString& text)
{
    for (int i = 0; i < combo->count(); ++i)
        if (combo->itemText(i).compare(text, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

QLineEdit* PriceField(const char* name)
{
    auto* field = new QLineEdit;
    field->setObjectName(QLatin1String(name));
    field->setReadOnly(true);
    field->setFocusPolicy(Qt::NoFocus);
    field->setAlignment(Qt::AlignRight);
    field->setStyleSheet(QStringLiteral("background: white"));
    field->setMaximumWidth(90);
    return field;
}

} // namespace

TQuantitySpin::TQuantitySpin(bool blankZero, QWidget* parent) : QSpinBox(parent), m_blankZero(blankZero)
{
    // Setting a value outside 0..kMaxPrintQuantity clamps it into the range.
    setRange(0, kMaxPrintQuantity);
    setAccelerated(true);
    setKeyboardTracking(true);
}

QString TQuantitySpin::textFromValue(int value) const
{
    // With blankZero a zero shows as an empty field; the summary line passes false, so its zero
    // shows as 0.
    return m_blankZero && value == 0 ? QString() : QString::number(value);
}

int TQuantitySpin::valueFromText(const QString& text) const
{
    // toInt gives 0 for anything that is not a number.
    return text.toInt(); // an empty field is 0
}

QValidator::State TQuantitySpin::validate(QString& text, int&) const
{
    // Zero to three digits are Acceptable and anything else is Invalid; with no Intermediate state
    // an empty field is accepted, and it reads as 0.
    static const QRegularExpression digits(QStringLiteral("^\\d{0,3}$"));
    return digits.match(text).hasMatch() ? QValidator::Acceptable : QValidator::Invalid;
}

QColor PrintQualityColor(int quality)
{
    // Quality 1 is green, 2 yellow and 3 red; any other value, 0 included, is white.
    switch (quality) {
    case 1: return QColor(0, 255, 0);
    case 2: return QColor(255, 255, 0);
    case 3: return QColor(255, 0, 0);
    default: return QColor(255, 255, 255);
    }
}

TImageSummary::TImageSummary(TOrderSummaryPage& page, TThumbsArray& photos, TThumbData& photo, int format,
                             const _format& record, const std::vector<_Kadrowanie>& crops, QWidget* parent)
    : QFrame(parent), m_page(page), m_photos(photos), m_photo(photo), m_format(format), m_record(record),
      m_crops(crops)
{
    setObjectName(QStringLiteral("TImageSummary"));
    setFrameShape(QFrame::StyledPanel);
    setFixedSize(kWidth, kHeight);

    m_previewBox = new QFrame;
    m_previewBox->setObjectName(QStringLiteral("previewBox"));
    m_previewBox->setFixedSize(kPreviewSize, kPreviewSize);
    m_previewBox->setAutoFillBackground(true);
    auto* previewLayout = new QVBoxLayout(m_previewBox);
    previewLayout->setContentsMargins(2, 2, 2, 2);

    m_formatName = new QLineEdit;
    m_formatName->setObjectName(QStringLiteral("formatName"));
    m_formatName->setReadOnly(true);
    m_formatName->setFocusPolicy(Qt::NoFocus);
    // Runs only after m_previewBox and m_formatName exist, since it repaints both; no preview
    // exists yet, so only the photo's own loaded state counts.
    ShowQuality();
    m_paper = new QComboBox;
    m_paper->setObjectName(QStringLiteral("paper"));
    m_crop = new QComboBox;
    m_crop->setObjectName(QStringLiteral("crop"));
    m_color = new QComboBox;
    m_color->setObjectName(QStringLiteral("color"));
    m_name = new QLabel;
    m_name->setObjectName(QStringLiteral("name"));
    m_quantity = new TQuantitySpin(false);
    m_quantity->setObjectName(QStringLiteral("quantity"));
    m_unitPrice = PriceField("unitPrice");
    m_lineTotal = PriceField("lineTotal");

    auto* fields = new QGridLayout;
    fields->addWidget(m_formatName, 0, 0);
    fields->addWidget(m_name, 0, 1);
    fields->addWidget(m_paper, 1, 0);
    fields->addWidget(m_crop, 1, 1);
    fields->addWidget(m_color, 2, 0);
    auto* prices = new QHBoxLayout;
    prices->addWidget(m_quantity);
    prices->addWidget(new QLabel(QStringLiteral("x")));
    prices->addWidget(m_unitPrice);
    prices->addWidget(new QLabel(QStringLiteral("=")));
    prices->addWidget(m_lineTotal);
    fields->addLayout(prices, 3, 0, 1, 2);
    fields->setColumnStretch(0, 1);
    fields->setColumnStretch(1, 1);

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(m_previewBox);
    layout->addLayout(fields, 1);

    // valueChanged also fires on a programmatic setValue, hence the m_filled guard in
    // OnQuantityChanged. The lists use activated, which fires only on a user's choice, so code
    // that sets an index must call the handler itself, as the Select functions do.
    connect(m_quantity, &QSpinBox::valueChanged, this, [this](int value) { OnQuantityChanged(value); });
    connect(m_paper, &QComboBox::activated, this, [this](int index) { OnPaper(index); });
    connect(m_crop, &QComboBox::activated, this, [this](int index) { OnCrop(index); });
    connect(m_color, &QComboBox::activated, this, [this](int index) { OnColor(index); });
}

TImageSummary::~TImageSummary() = default;

_FormatInfo* TImageSummary::Entry() const
{
    return m_photo.GetFormatInfo(m_format);
}

void TImageSummary::InitLine(const QStringList& papers)
{
    // The lists are filled only once; a second pass would add duplicate items.
    if (m_filled)
        return;
    _FormatInfo* entry = Entry();

    m_paper->addItems(papers);
    // The first paper is the default; a stored gradation that an item starts with moves the choice
    // to that item.
    m_paper->setCurrentIndex(m_paper->count() > 0 ? 0 : -1);
    if (const int match = FirstStartingWith(m_paper, entry->Gradation); match >= 0)
        m_paper->setCurrentIndex(match);

    // Opening the wizard starts every line at the first crop option.
    for (const _Kadrowanie& option : m_crops) {
        m_crop->addItem(option.name);
        m_cropCodes << option.code;
    }
    if (!m_cropCodes.isEmpty()) {
        m_crop->setCurrentIndex(0);
        entry->Cropping = m_cropCodes.first();
    }

    m_color->addItems(ColorEffects());
    m_color->setCurrentIndex(0);
    if (const int match = FirstStartingWith(m_color, entry->ColorMode); match >= 0)
        m_color->setCurrentIndex(match);

    {
        // Blocked so that loading the stored quantity is not reported to the page as a change.
        const QSignalBlocker block(m_quantity);
        m_quantity->setValue(entry->Quantity);
    }
    m_formatName->setText(m_record.name);
    m_name->setText(m_photo.DisplayName);
    m_name->setToolTip(m_photo.Path);
    UpdatePrices();

    m_filled = true;
    // Written after the lists are set, so a stored prefix becomes the full item text and an
    // unmatched value becomes the first item's text; with no papers, Gradation becomes empty.
    entry->Gradation = m_paper->currentText();
    entry->ColorMode = m_color->currentText();
}

void TImageSummary::ShowQuality()
{
    // The order's photo may not be decoded yet; the preview's copy of it is
    // once the line has been shown.
    const TThumbData* known = m_photo.Loaded ? &m_photo : nullptr;
    // Either copy may decide; when neither is loaded, the colour comes from kQualityUndetermined.
    if (!known && m_preview && m_preview->Photo() && m_preview->Photo()->Loaded)
        known = m_preview->Photo();
    const QColor color =
        PrintQualityColor(known ? known->GetPrintQuality(m_record.width, m_record.height) : kQualityUndetermined);
    for (QWidget* widget : {static_cast<QWidget*>(m_formatName), static_cast<QWidget*>(m_previewBox)}) {
        QPalette palette = widget->palette();
        palette.setColor(QPalette::Base, color);
        palette.setColor(QPalette::Window, color);
        palette.setColor(QPalette::Text, Qt::black);
        widget->setPalette(palette);
    }
}

void TImageSummary::UpdatePrices()
{
    // The unit price is the tier for all prints of this format in the order; the line total
    // multiplies it by this photo's quantity, so 0.50 × 3 gives 1.50.
    const float unit = m_record.GetUnitPrice(m_photos.GetFormatTotal(m_format));
    const int quantity = m_photo.GetQuantity(m_format);
    m_unitPrice->setText(FormatAmount(double(unit), m_page.Currency()));
    m_lineTotal->setText(FormatAmount(double(unit) * quantity, m_page.Currency()));
}

QString TImageSummary::UnitPriceText() const
{
    return m_unitPrice->text();
}

QString TImageSummary::LineTotalText() const
{
    return m_lineTotal->text();
}

void TImageSummary::LoadPreview()
{
    if (m_previewLoaded)
        return;
    // Set first so that the preview is built once per line, however often this is called.
    m_previewLoaded = true;
    m_preview = new TThumbPreview(m_previewBox);
    m_preview->setObjectName(QStringLiteral("preview"));
    m_preview->SetMargins(2);
    m_preview->SetShowInfo(false);
    m_preview->SetColorEditAllowed(false);
    // The crop frame takes its proportions from the format's size.
    m_preview->SetPriceList(&m_page.Prices());
    // The source box is twice the preview square: 280 × 280 for the 140-pixel square.
    m_preview->SetSourceBox(QSize(kPreviewSize * 2, kPreviewSize * 2));
    m_previewBox->layout()->addWidget(m_preview);
    m_preview->show();
    // Shared: the frame moved here is the photo's own crop for the format.
    m_preview->SetPhoto(&m_photo, true);
    if (m_preview->GetToolMode() != TThumbPreview::kToolCrop)
        m_preview->HandleCommand(32782);
    m_preview->ShowCropFrame(m_format, false, true);
    // Repainted because the preview's loaded copy may now decide the quality.
    ShowQuality();
}

bool TImageSummary::SelectPaper(const QString& name)
{
    const int index = SameText(m_paper, name);
    if (index < 0)
        return false;
    m_paper->setCurrentIndex(index);
    // Calling the handler records the choice in the entry; setCurrentIndex alone would not, as it
    // emits no activated.
    OnPaper(index);
    return true;
}

bool TImageSummary::SelectCrop(const QString& name)
{
    const int index = SameText(m_crop, name);
    if (index < 0)
        return false;
    m_crop->setCurrentIndex(index);
    OnCrop(index);
    return true;
}

bool TImageSummary::SelectColor(const QString& effect)
{
    const int index = SameText(m_color, effect);
    if (index < 0)
        return false;
    m_color->setCurrentIndex(index);
    OnColor(index);
    return true;
}

void TImageSummary::SetQuantityText(int quantity)
{
    // Not blocked: once the line is filled, the value reaches OnQuantityChanged and the page.
    m_quantity->setValue(quantity);
}

void TImageSummary::OnQuantityChanged(int value)
{
    if (!m_filled)
        return;
    if (value < 0) {
        const QSignalBlocker block(m_quantity);
        m_quantity->setValue(m_photo.GetQuantity(m_format));
        return;
    }
    // Stored on the photo before the page is told, so the page recalculates from the new quantity.
    m_photo.SetQuantity(m_format, value);
    m_page.QuantityChanged(m_format);
}

void TImageSummary::OnPaper(int index)
{
    if (index >= 0)
        Entry()->Gradation = m_paper->itemText(index);
}

void TImageSummary::OnCrop(int index)
{
    // The entry stores the option's code, not its displayed name; indexes past the codes are
    // ignored.
    if (index >= 0 && index < m_cropCodes.size())
        Entry()->Cropping = m_cropCodes.at(index);
}

void TImageSummary::OnColor(int index)
{
    if (index >= 0)
        Entry()->ColorMode = m_color->itemText(index);
}

} // namespace zv
