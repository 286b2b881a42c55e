#pragma once

#include "records/catalogue_records.h"

#include <QMap>
#include <QStringList>
#include <QWizardPage>

#include <vector>

class QComboBox;
class QLabel;
class QScrollBar;

namespace zv {

class IWizardSource;
class TImageSummary;
class TPriceList;
class TQuantitySpin;
class TThumbsArray;

// The scrolled area of the summary's lines: rows of as many lines as fit
// across, scrolled by whole rows. A line is made visible only while some of
// it is inside the area; the first time, its preview is loaded.
class TOrderSummaryContent final : public QWidget {
    Q_OBJECT
public:
    explicit TOrderSummaryContent(QWidget* parent = nullptr);

    void SetLines(const QList<TImageSummary*>& lines);
    // Places the lines; with resized also sets up the scroll bar.
    void Place(bool resized);
    int Columns() const;
    int Rows() const;
    QScrollBar* ScrollBar() const { return m_scroll; }

signals:
    // A line is shown for the first time.
    void lineShown(TImageSummary* line);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    int AreaWidth() const;

    QList<TImageSummary*> m_lines;
    QWidget* m_area;
    QScrollBar* m_scroll;
};

// "Twoje zlecenie - zawartość": every photo once per format it is ordered
// in, with its paper, crop option, colour effect, quantity and prices, and
// "Modyfikacja wszystkich" to set one of them on every line. Edits go into
// the photos' entries at once, sent or not.
class TOrderSummaryPage final : public QWizardPage {
    Q_OBJECT
public:
    TOrderSummaryPage(TThumbsArray& photos, TPriceList& prices, IWizardSource& source, QWidget* parent = nullptr);
    ~TOrderSummaryPage() override;

    // Totals from the document; each time the page is shown.
    void OnSetActive();
    // The order limits without the maximum rule; false keeps the page.
    bool OnWizardNext();
    bool validatePage() override { return OnWizardNext(); }

    // A line's quantity changed: the format's total is recounted, every
    // line's prices follow (the tier is the whole format's) and the totals.
    void QuantityChanged(int format);
    void UpdateAllPrices();
    void RefreshTotals();

    const QString& Currency() const { return m_currency; }
    const TPriceList& Prices() const { return m_prices; }
    const QList<TImageSummary*>& Lines() const { return m_lines; }
    TOrderSummaryContent* Content() const { return m_content; }
    // The paper names of a format, asked for at most once per wizard.
    const QStringList& Papers(const QString& formatId);

private:
    void OnInitDialog();
    void FillModifyAll();
    void OnCommonQuantity(int value);
    void QueuePreview(TImageSummary* line);
    void LoadNextPreview();

    TThumbsArray& m_photos;
    TPriceList& m_prices;
    IWizardSource& m_source;
    QString m_currency;
    std::vector<_Kadrowanie> m_crops;
    QMap<QString, QStringList> m_gradations;
    QList<TImageSummary*> m_lines;
    QList<TImageSummary*> m_previewQueue;
    int m_commonQuantity = 0;
    bool m_updating = false;

    TOrderSummaryContent* m_content;
    QComboBox* m_allPaper;
    QComboBox* m_allCrop;
    QComboBox* m_allColor;
    TQuantitySpin* m_allQuantity;
    QLabel* m_prints;
    QLabel* m_amount;
};

} // namespace zv
