#pragma once

#include "records/catalogue_records.h"
#include "records/price_list.h"

#include <QFrame>
#include <QSpinBox>
#include <QStringList>

#include <vector>

class QComboBox;
class QLabel;
class QLineEdit;

namespace zv {

class TOrderSummaryPage;
class TThumbData;
class TThumbPreview;
class TThumbsArray;
struct _FormatInfo;

// A quantity field: digits only, at most three, with a spinner that never
// goes below 0. With blankZero a 0 shows as an empty field.
class TQuantitySpin final : public QSpinBox {
    Q_OBJECT
public:
    explicit TQuantitySpin(bool blankZero, QWidget* parent = nullptr);

protected:
    QString textFromValue(int value) const override;
    int valueFromText(const QString& text) const override;
    QValidator::State validate(QString& text, int& pos) const override;

private:
    bool m_blankZero;
};

// The background of a print quality: green good, yellow medium, red poor,
// white undetermined.
QColor PrintQualityColor(int quality);

// One line of the order summary: one photo in one format with its crop
// preview, paper, crop option, colour effect, quantity and prices. It edits
// the photo's entry for the format in place. The preview is made the first
// time the line is shown (LoadPreview), so large orders open at once.
class TImageSummary final : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 156;

    TImageSummary(TOrderSummaryPage& page, TThumbsArray& photos, TThumbData& photo, int format,
                  const _format& record, const std::vector<_Kadrowanie>& crops, QWidget* parent);
    ~TImageSummary() override;

    // Fills the controls from the entry (once) and writes back what they show.
    void InitLine(const QStringList& papers);
    // Unit price by the whole format's total, line total by this line's quantity.
    void UpdatePrices();
    // Makes the crop preview (once).
    void LoadPreview();
    bool PreviewLoaded() const { return m_previewLoaded; }
    // The crop preview once loaded, else null.
    TThumbPreview* Preview() const { return m_preview; }

    // "Modyfikacja wszystkich": false where this line does not offer the item.
    bool SelectPaper(const QString& name);
    bool SelectCrop(const QString& name);
    bool SelectColor(const QString& effect);
    // Types a quantity into the field, which applies it.
    void SetQuantityText(int quantity);

    int Format() const { return m_format; }
    TThumbData& Photo() const { return m_photo; }
    _FormatInfo* Entry() const;
    QString UnitPriceText() const;
    QString LineTotalText() const;

private:
    void ShowQuality();
    void OnQuantityChanged(int value);
    void OnPaper(int index);
    void OnCrop(int index);
    void OnColor(int index);

    TOrderSummaryPage& m_page;
    TThumbsArray& m_photos;
    TThumbData& m_photo;
    int m_format;
    _format m_record;
    const std::vector<_Kadrowanie>& m_crops;
    QStringList m_cropCodes;
    bool m_filled = false;
    bool m_previewLoaded = false;

    QFrame* m_previewBox;
    TThumbPreview* m_preview = nullptr;
    QLineEdit* m_formatName;
    QComboBox* m_paper;
    QComboBox* m_crop;
    QComboBox* m_color;
    QLabel* m_name;
    TQuantitySpin* m_quantity;
    QLineEdit* m_unitPrice;
    QLineEdit* m_lineTotal;
};

} // namespace zv
