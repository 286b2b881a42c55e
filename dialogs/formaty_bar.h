#pragma once

#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <vector>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QToolButton;

namespace zv {

class TThumbData;
class TZelvioDoc;

// What the formats bar needs of the window around it.
class IFormatsHost {
public:
    virtual ~IFormatsHost() = default;
    // The selected photos (the order grid's, the folder grid's or the
    // previewed one).
    virtual QList<TThumbData*> SelectedPhotos() = 0;
    // Sets each photo's quantity in format to quantity(its quantity in the
    // order); the order grid's loader is stopped around the change and the
    // totals are shown after it. Photos may leave the order: the list is
    // stale afterwards.
    virtual void SetQuantities(const QList<TThumbData*>& photos, int format,
                               const std::function<int(int current)>& quantity) = 0;
    // Files or folders dropped on a format's button.
    virtual void AddFiles(const QStringList& paths, int format) = 0;
    // The print quality of a selected photo for a format of width x height mm
    // (GetPrintQuality by default).
    virtual int PrintQuality(const TThumbData& photo, int width, int height);
};

// The spinner beside a quantity field: an up and a down arrow.
class TQuantitySpinner final : public QWidget {
    Q_OBJECT
public:
    explicit TQuantitySpinner(QWidget* parent = nullptr);
    QToolButton* Up() const { return m_up; }
    QToolButton* Down() const { return m_down; }
signals:
    void stepped(int step);

private:
    QToolButton* m_up;
    QToolButton* m_down;
};

// The bar through which photos enter the order: one column per format of the
// price list with a button (add or take out), a quantity field with its
// spinner and the unit price coloured by the print quality of the selected
// photo. Controls carry their identifiers as object names: 20000 + 5i button,
// 20001 + 5i quantity, 20002 + 5i spinner, 20003 + 5i price.
class TFormatyBar final : public QWidget {
    Q_OBJECT
public:
    explicit TFormatyBar(QWidget* parent = nullptr);
    ~TFormatyBar() override;

    // Builds one column per format of doc's price list; host (not owned)
    // answers for the selection. The bar is empty until this is called.
    void SetDocument(TZelvioDoc* doc, IFormatsHost* host);
    // The selection changed: price colours, enabling, and each quantity field
    // shows the one selected photo's quantity (or photo's when several or
    // none are selected; empty without a photo).
    void RefreshSelection(TThumbData* photo = nullptr);
    // Price colours only: a photo's quality is known once its picture loaded.
    void UpdateQuality();
    // Writes the format's unit price (for the order's total) and tier hint.
    void UpdatePrice(int format);
    void UpdatePrices();

    int ColumnCount() const { return int(m_columns.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    struct Column {
        QPushButton* button = nullptr;
        QLineEdit* quantity = nullptr;
        TQuantitySpinner* spinner = nullptr;
        QLabel* price = nullptr;
    };

    void clearColumns();
    void addColumn(int format);
    void onButton(int format);
    void onQuantityEdited(int format, const QString& text);
    void onSpin(int format, int step);
    void showOrderQuantity(int format);
    // After a change of the order: enabling and colours follow the selection
    // (a photo taken out of the order may have left it empty).
    void followSelection();
    void setQuantityText(int format, const QString& text);
    int orderQuantity(const TThumbData* photo, int format) const;
    void updateScrollSteps();

    TZelvioDoc* m_doc = nullptr;
    IFormatsHost* m_host = nullptr;
    QLabel* m_caption = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_content = nullptr;
    std::vector<Column> m_columns;
    // Set while the bar writes a quantity field itself.
    bool m_writing = false;
};

} // namespace zv
