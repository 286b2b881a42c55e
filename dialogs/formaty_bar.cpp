/*
 * Builds the formats bar: a horizontally scrolling row with one column per price-list format, each
 * holding an add button, a digits-only quantity field, an up/down spinner and a price label. The
 * bar keeps no quantities of its own. Every quantity change goes through
 * IFormatsHost::SetQuantities, and the field is then rewritten from the order document, where the
 * photo is looked up by its work path. One event filter does both the key filtering in the
 * quantity fields and the file drops on boxes and buttons; it finds the column from a format
 * property stored on each watched widget. SetDocument must come first: until then m_doc is null
 * and most methods return at once.
 */
#include "dialogs/formaty_bar.h"

#include "net/server_connector.h"
#include "order/zelvio_doc.h"
#include "ui_logic/formaty_rules.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace zv {
namespace {

constexpr int kFirstId = 20000;
constexpr int kColumnWidth = 96;
const char kFormatProperty[] = "zvFormat";

// Five identifier slots per format: format 2 gives 20010 for its button, 20011 for the quantity,
// 20012 for the spinner and 20013 for the price; the fifth slot is not used.
QString ObjectName(int format, int offset)
{
    return QString::number(kFirstId + 5 * format + offset);
}

// Only local file paths count; remote URLs are skipped, so a drag of web links yields an empty
// list and the filter does not accept it.
QStringList LocalPaths(const QMimeData* mime)
{
    QStringList paths;
    if (!mime || !mime->hasUrls())
        return paths;
    for (const QUrl& url : mime->urls())
        if (url.isLocalFile())
            paths << url.toLocalFile();
    return paths;
}

// The area lays its scroll bar out again on every resize, page step
// included; the bar's own steps are set after that.
class TColumnsArea final : public QScrollArea {
public:
    using QScrollArea::QScrollArea;
    // Set by the bar to recompute the line step; it runs after the base class has laid the scroll
    // bar out, so it sees the final viewport width.
    std::function<void()> afterResize;

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QScrollArea::resizeEvent(event);
        if (afterResize)
            afterResize();
    }
};

} // namespace

// The default for hosts that do not override it: the photo judges its own quality.
int IFormatsHost::PrintQuality(const TThumbData& photo, int width, int height)
{
    return photo.GetPrintQuality(width, height);
}

TQuantitySpinner::TQuantitySpinner(QWidget* parent)
    : QWidget(parent)
    , m_up(new QToolButton(this))
    , m_down(new QToolButton(this))
{
    m_up->setObjectName(QStringLiteral("up"));
    m_down->setObjectName(QStringLiteral("down"));
    m_up->setArrowType(Qt::UpArrow);
    m_down->setArrowType(Qt::DownArrow);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    for (QToolButton* button : {m_up, m_down}) {
        // Auto-repeat makes a held arrow keep emitting stepped; NoFocus leaves the keyboard focus
        // in the quantity field beside it.
        button->setFixedSize(16, 11);
        button->setAutoRepeat(true);
        button->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(button);
    }
    connect(m_up, &QToolButton::clicked, this, [this] { emit stepped(1); });
    connect(m_down, &QToolButton::clicked, this, [this] { emit stepped(-1); });
}

TFormatyBar::TFormatyBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("2006"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(2);
    m_caption = new QLabel(QStringLiteral("Naciśnij przycisk z wybranym formatem, aby dodać zdjęcie do zlecenia"), this);
    // A narrow window wraps the caption rather than cutting it.
    m_caption->setWordWrap(true);
    layout->addWidget(m_caption);
    auto* columns = new TColumnsArea(this);
    columns->afterResize = [this] { updateScrollSteps(); };
    m_scroll = columns;
    m_scroll->setObjectName(QStringLiteral("columns"));
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Not resizable: the content keeps its own width, so columns never shrink to fit and the
    // horizontal bar appears instead.
    m_scroll->setWidgetResizable(false);
    m_content = new QWidget;
    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    // The fixed size holds the row at the sum of the column widths, which the hidden-width sums
    // below assume.
    row->setSizeConstraint(QLayout::SetFixedSize);
    m_scroll->setWidget(m_content);
    layout->addWidget(m_scroll);
    // A trough click steps a tenth of the hidden width; the handle keeps the
    // size of the view.
    QScrollBar* bar = m_scroll->horizontalScrollBar();
    // actionTriggered arrives before the slider applies the action, so setting the position here
    // replaces Qt's page step with the bar's own, counted from the unchanged value. Example: 10
    // columns are 960 px; in a 700 px viewport 260 px are hidden, and PageStep(260) is added or
    // taken off.
    connect(bar, &QScrollBar::actionTriggered, this, [this, bar](int action) {
        if (action != QAbstractSlider::SliderPageStepAdd && action != QAbstractSlider::SliderPageStepSub)
            return;
        const int hidden = std::max(0, kColumnWidth * ColumnCount() - m_scroll->viewport()->width());
        const int step = formaty::PageStep(hidden);
        bar->setSliderPosition(bar->value() + (action == QAbstractSlider::SliderPageStepAdd ? step : -step));
    });
}

TFormatyBar::~TFormatyBar() = default;

void TFormatyBar::SetDocument(TZelvioDoc* doc, IFormatsHost* host)
{
    m_doc = doc;
    m_host = host;
    // Old columns go before the null check, so a null doc leaves an empty bar.
    clearColumns();
    if (!m_doc)
        return;
    for (int i = 0; i < m_doc->priceList().GetSize(); ++i)
        addColumn(i);
    m_content->adjustSize();
    // The fixed height is the column height plus the scroll bar's, so a bar that appears does not
    // cover the price labels.
    m_scroll->setFixedHeight(m_content->sizeHint().height() + m_scroll->horizontalScrollBar()->sizeHint().height());
    // A new document starts scrolled to the first format.
    m_scroll->horizontalScrollBar()->setValue(0);
    UpdatePrices();
    RefreshSelection();
    updateScrollSteps();
}

void TFormatyBar::clearColumns()
{
    // Deleting the button's parent box frees the whole column, including the field, spinner and
    // price; the vector then holds dangling pointers and must be cleared.
    for (Column& column : m_columns)
        delete column.button->parentWidget();
    m_columns.clear();
}

void TFormatyBar::addColumn(int format)
{
    auto* box = new QWidget(m_content);
    box->setFixedWidth(kColumnWidth);
    // Drops land on the column too: a disabled button takes none.
    box->setAcceptDrops(true);
    // The box, button and field carry the format index as a property; eventFilter reads it to know
    // which column an event belongs to.
    box->setProperty(kFormatProperty, format);
    box->installEventFilter(this);
    auto* layout = new QVBoxLayout(box);
    layout->setContentsMargins(3, 0, 3, 0);
    layout->setSpacing(2);

    Column column;
    column.button = new QPushButton(m_doc->priceList().GetAt(format).name, box);
    column.button->setObjectName(ObjectName(format, 0));
    column.button->setAcceptDrops(true);
    column.button->setProperty(kFormatProperty, format);
    column.button->installEventFilter(this);
    layout->addWidget(column.button);

    auto* quantityRow = new QHBoxLayout;
    quantityRow->setSpacing(1);
    column.quantity = new QLineEdit(QStringLiteral("0"), box);
    column.quantity->setObjectName(ObjectName(format, 1));
    column.quantity->setAlignment(Qt::AlignRight);
    // Keys are filtered below; the validator keeps pasted text to digits, and
    // no more of them than a quantity may have.
    column.quantity->setMaxLength(QString::number(kMaxPrintQuantity).size());
    column.quantity->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), column.quantity));
    column.quantity->setProperty(kFormatProperty, format);
    column.quantity->installEventFilter(this);
    quantityRow->addWidget(column.quantity);
    column.spinner = new TQuantitySpinner(box);
    column.spinner->setObjectName(ObjectName(format, 2));
    quantityRow->addWidget(column.spinner);
    layout->addLayout(quantityRow);

    column.price = new QLabel(box);
    column.price->setObjectName(ObjectName(format, 3));
    column.price->setAlignment(Qt::AlignCenter);
    column.price->setFrameShape(QFrame::Panel);
    column.price->setFrameShadow(QFrame::Sunken);
    column.price->setAutoFillBackground(true);
    layout->addWidget(column.price);

    // Each lambda captures its column's format index, so the shared handlers need no lookup of the
    // sender.
    connect(column.button, &QPushButton::clicked, this, [this, format] { onButton(format); });
    connect(column.quantity, &QLineEdit::textEdited, this,
            [this, format](const QString& text) { onQuantityEdited(format, text); });
    // Left with "007" or nothing, the field shows what the order holds.
    connect(column.quantity, &QLineEdit::editingFinished, this, [this, format] { showOrderQuantity(format); });
    connect(column.spinner, &TQuantitySpinner::stepped, this, [this, format](int step) { onSpin(format, step); });

    m_content->layout()->addWidget(box);
    m_columns.push_back(column);
}

int TFormatyBar::orderQuantity(const TThumbData* photo, int format) const
{
    if (!photo || !m_doc)
        return 0;
    // The selected photo may be a folder-grid object: its quantity is read from the order's entry
    // with the same work path, and it is 0 when the photo is not in the order.
    const TThumbData* inOrder = m_doc->photos().Find(photo->WorkPath);
    return inOrder ? inOrder->GetQuantity(format) : 0;
}

void TFormatyBar::UpdatePrice(int format)
{
    // Also guards against a price list whose size no longer matches the built columns.
    if (!m_doc || format < 0 || format >= ColumnCount() || !m_doc->priceList().IsValidIndex(format))
        return;
    const _format& f = m_doc->priceList().GetAt(format);
    // The unit price depends on how many prints of this format the whole order holds, not only the
    // selected photo's.
    const int total = m_doc->photos().GetFormatTotal(format);
    const QString currency = GetCurrencyName();
    QLabel* price = m_columns[size_t(format)].price;
    price->setText(QString::asprintf("%.2f ", double(f.GetUnitPrice(total))) + currency);
    // The <qt> wrapper makes the tooltip rich text, so the legend and the tier hint, when there is
    // one, show as blocks split by a rule.
    QString tip = QStringLiteral("<qt>") + formaty::QualityLegend();
    const QString hint = formaty::TierHint(f, total, currency);
    if (!hint.isEmpty())
        tip += QStringLiteral("<hr>") + hint;
    price->setToolTip(tip + QStringLiteral("</qt>"));
}

void TFormatyBar::UpdatePrices()
{
    for (int i = 0; i < ColumnCount(); ++i)
        UpdatePrice(i);
}

void TFormatyBar::RefreshSelection(TThumbData* photo)
{
    if (!m_doc)
        return;
    const QList<TThumbData*> selected = m_host ? m_host->SelectedPhotos() : QList<TThumbData*>{};
    // With one photo selected, its quantities are shown. With none or several, the photo argument
    // is shown instead, and without such a photo the fields are blanked.
    TThumbData* shown = selected.size() == 1 ? selected.front() : photo;
    for (int i = 0; i < ColumnCount(); ++i) {
        Column& column = m_columns[size_t(i)];
        const bool any = !selected.isEmpty();
        column.button->setEnabled(any);
        column.quantity->setEnabled(any);
        column.spinner->setEnabled(any);
        setQuantityText(i, shown ? QString::number(orderQuantity(shown, i)) : QString());
    }
    UpdateQuality();
}

void TFormatyBar::UpdateQuality()
{
    if (!m_doc)
        return;
    const QList<TThumbData*> selected = m_host ? m_host->SelectedPhotos() : QList<TThumbData*>{};
    for (int i = 0; i < ColumnCount(); ++i) {
        int quality = 0;
        // Quality is judged only for exactly one selected photo; otherwise every column gets
        // QualityColor(0).
        if (selected.size() == 1 && m_doc->priceList().IsValidIndex(i)) {
            const _format& f = m_doc->priceList().GetAt(i);
            quality = m_host->PrintQuality(*selected.front(), f.width, f.height);
        }
        QLabel* price = m_columns[size_t(i)].price;
        QPalette palette = price->palette();
        palette.setColor(QPalette::Window, formaty::QualityColor(quality));
        // Black text keeps the price readable on every quality colour.
        palette.setColor(QPalette::WindowText, Qt::black);
        price->setPalette(palette);
    }
}

void TFormatyBar::setQuantityText(int format, const QString& text)
{
    // onQuantityEdited ignores changes while this is set, so the bar's own writes are never taken
    // as user edits.
    m_writing = true;
    m_columns[size_t(format)].quantity->setText(text);
    m_writing = false;
}

void TFormatyBar::onButton(int format)
{
    if (!m_host)
        return;
    const QList<TThumbData*> photos = m_host->SelectedPhotos();
    if (photos.isEmpty())
        return;
    // The new quantity follows from the first selected photo's order quantity, and it is set on
    // every selected photo alike, whatever each held before.
    const int q = formaty::ClickQuantity(orderQuantity(photos.front(), format));
    m_host->SetQuantities(photos, format, [q](int) { return q; });
    UpdatePrice(format);
    setQuantityText(format, QString::number(q));
    // Used instead of RefreshSelection because photos may be stale after SetQuantities; it leaves
    // the quantity fields alone while a selection remains.
    followSelection();
}

void TFormatyBar::followSelection()
{
    const QList<TThumbData*> selected = m_host ? m_host->SelectedPhotos() : QList<TThumbData*>{};
    for (int i = 0; i < ColumnCount(); ++i) {
        Column& column = m_columns[size_t(i)];
        column.button->setEnabled(!selected.isEmpty());
        column.quantity->setEnabled(!selected.isEmpty());
        column.spinner->setEnabled(!selected.isEmpty());
        if (selected.isEmpty())
            setQuantityText(i, QString());
    }
    UpdateQuality();
}

void TFormatyBar::onQuantityEdited(int format, const QString& text)
{
    // An emptied field is left alone so the user can clear it and type anew; editingFinished
    // restores it afterwards.
    if (m_writing || !m_host || text.isEmpty())
        return;
    const QList<TThumbData*> photos = m_host->SelectedPhotos();
    const std::optional<int> q = formaty::ParseQuantity(text);
    if (!q) {
        // Not a quantity: the field goes back to what the order holds.
        setQuantityText(format, photos.isEmpty() ? QString()
                                                 : QString::number(orderQuantity(photos.front(), format)));
        return;
    }
    // A valid number typed with nothing selected stays in the field but changes nothing.
    if (photos.isEmpty())
        return;
    const int quantity = *q;
    m_host->SetQuantities(photos, format, [quantity](int) { return quantity; });
    UpdatePrice(format);
    followSelection();
}

void TFormatyBar::showOrderQuantity(int format)
{
    const QList<TThumbData*> photos = m_host ? m_host->SelectedPhotos() : QList<TThumbData*>{};
    if (!photos.isEmpty())
        setQuantityText(format, QString::number(orderQuantity(photos.front(), format)));
}

void TFormatyBar::onSpin(int format, int step)
{
    if (!m_host)
        return;
    const QList<TThumbData*> photos = m_host->SelectedPhotos();
    if (photos.isEmpty())
        return;
    // Read before the change: a photo left without prints leaves the order.
    const int shown = formaty::SpinQuantity(orderQuantity(photos.front(), format), step);
    // Each photo steps from its own current quantity, so several selected photos keep their
    // differences.
    m_host->SetQuantities(photos, format, [step](int current) { return formaty::SpinQuantity(current, step); });
    UpdatePrice(format);
    // With several photos the field is not rewritten, since no single quantity describes them.
    if (photos.size() == 1)
        setQuantityText(format, QString::number(shown));
    followSelection();
}

bool TFormatyBar::eventFilter(QObject* watched, QEvent* event)
{
    // Widgets without the property go straight to the base handler.
    const QVariant format = watched->property(kFormatProperty);
    if (!format.isValid())
        return QWidget::eventFilter(watched, event);

    if (qobject_cast<QLineEdit*>(watched) && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Focus still moves with Tab.
        if (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)
            return false;
        // Returning true swallows the key, so only keys KeyAllowed accepts reach the field.
        return !formaty::KeyAllowed(*key);
    }
    // Drags are handled on the column box and button only; the quantity field keeps its default
    // drop behaviour.
    if (!qobject_cast<QLineEdit*>(watched)) {
        if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
            auto* drag = static_cast<QDropEvent*>(event);
            // A drag is accepted only with local files and a host to pass them to; otherwise it
            // falls through to the default handling.
            if (!LocalPaths(drag->mimeData()).isEmpty() && m_host) {
                drag->acceptProposedAction();
                return true;
            }
        } else if (event->type() == QEvent::Drop) {
            auto* drop = static_cast<QDropEvent*>(event);
            const QStringList paths = LocalPaths(drop->mimeData());
            if (!paths.isEmpty() && m_host) {
                drop->acceptProposedAction();
                // The format comes from the widget's property, so files dropped on column 3 are
                // added in format 3.
                m_host->AddFiles(paths, format.toInt());
                UpdatePrice(format.toInt());
                // The full refresh rewrites every quantity field, since the added files may have
                // changed the order's quantities.
                RefreshSelection();
                return true;
            }
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormatyBar::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A resize returns the view to the first column before the steps are recomputed for the new
    // width.
    m_scroll->horizontalScrollBar()->setValue(0);
    updateScrollSteps();
}

void TFormatyBar::updateScrollSteps()
{
    const int hidden = std::max(0, kColumnWidth * ColumnCount() - m_scroll->viewport()->width());
    // The single step, used by the bar's arrows, is derived from how much of the row is hidden;
    // the hidden width is 0 when all columns fit.
    m_scroll->horizontalScrollBar()->setSingleStep(formaty::LineStep(hidden));
}

} // namespace zv
