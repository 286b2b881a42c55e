/*
 * Builds the wizard page that lists one summary line per photo and ordered format in a scrolled
 * grid. The page also has controls that apply a paper, crop, colour effect or quantity to every
 * line, and labels for the order's totals. OnInitDialog creates every line at construction,
 * caching paper names per format along the way, and hands the lines to TOrderSummaryContent. That
 * widget positions them by whole rows and reports lines coming into view, and those reports feed a
 * preview queue that is drained one line per event-loop turn. A quantity change recounts the
 * format in the photo array, then reprices all lines and refreshes the totals, except during a
 * bulk quantity update.
 */
#include "dialogs/order_summary_page.h"

#include "base/string_table.h"
#include "dialogs/client_summary.h"
#include "dialogs/image_summary.h"
#include "dialogs/wizard_source.h"
#include "order/order_limits.h"
#include "order/zelvio_doc.h"
#include "photos/thumbs_array.h"
#include "records/price_list.h"
#include "widgets/wait_cursor.h"

#include <QApplication>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>
#include <QTimer>
#include <QVBoxLayout>
#include <QWheelEvent>

namespace zv {

namespace {

// Every bulk-edit combo is built the same way. The minimum contents length keeps it ten characters
// wide before it has any items.
QComboBox* AllList(const char* name)
{
    auto* combo = new QComboBox;
    combo->setObjectName(QLatin1String(name));
    combo->setMinimumContentsLength(10);
    return combo;
}

} // namespace

TOrderSummaryContent::TOrderSummaryContent(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("content"));
    m_area = new QWidget(this);
    m_area->setObjectName(QStringLiteral("lines"));
    m_scroll = new QScrollBar(Qt::Vertical, this);
    m_scroll->setObjectName(QStringLiteral("scroll"));
    m_scroll->setSingleStep(1);
    // Starts disabled; Place(true) enables it only when the rows overflow the height.
    m_scroll->setEnabled(false);
    // Any change of scroll value, whether from the bar or the wheel, re-places the lines without
    // touching the scroll range.
    connect(m_scroll, &QScrollBar::valueChanged, this, [this] { Place(false); });
}

void TOrderSummaryContent::SetLines(const QList<TImageSummary*>& lines)
{
    m_lines = lines;
    for (TImageSummary* line : m_lines) {
        // Lines become children of the inner area so that whatever lies outside it is clipped.
        // They stay hidden until Place decides which rows are in view.
        line->setParent(m_area);
        line->hide();
    }
}

int TOrderSummaryContent::AreaWidth() const
{
    // The scroll bar's width is reserved even while it is disabled, so the column count does not
    // change when scrolling turns on or off.
    return width() - m_scroll->sizeHint().width();
}

int TOrderSummaryContent::Columns() const
{
    if (m_lines.isEmpty())
        return 0;
    // All lines are taken to share the first line's size. Example: a width of 820 with a 20-pixel
    // bar leaves 800, and 250-pixel lines give 3 columns. A width narrower than one line gives 0.
    return AreaWidth() / m_lines.first()->width();
}

int TOrderSummaryContent::Rows() const
{
    const int columns = Columns();
    // Rounds up: 10 lines in 3 columns need 4 rows. With no columns there are no rows, which also
    // avoids dividing by zero.
    return columns == 0 ? 0 : int((m_lines.size() + columns - 1) / columns);
}

void TOrderSummaryContent::Place(bool resized)
{
    const int scrollWidth = m_scroll->sizeHint().width();
    m_area->setGeometry(0, 0, AreaWidth(), height());
    m_scroll->setGeometry(width() - scrollWidth, 0, scrollWidth, height());
    const int columns = Columns();
    // When not even one line fits across, every line is hidden and the scroll bar is left as it
    // was.
    if (columns == 0) {
        for (TImageSummary* line : m_lines)
            line->hide();
        return;
    }
    const int lineWidth = m_lines.first()->width();
    const int lineHeight = m_lines.first()->height();
    const int position = m_scroll->value();
    for (int i = 0; i < m_lines.size(); ++i) {
        TImageSummary* line = m_lines[i];
        const QPoint place((i % columns) * lineWidth, (i / columns) * lineHeight - position * lineHeight);
        // Moving only when the place differs avoids a move event for lines that are already in
        // position.
        if (line->pos() != place)
            line->move(place);
        // A line counts as inside if any of its pixel rows overlaps the area. A line ending
        // exactly at y 0, or starting exactly at the height, is outside.
        const bool outside = place.y() + lineHeight <= 0 || place.y() >= height();
        if (outside) {
            line->hide();
        } else if (line->isHidden()) {
            line->show();
            // lineShown is sent every time a line goes from hidden to shown while its preview is
            // not yet loaded. A line scrolled away and back before loading is therefore reported
            // again, and QueuePreview drops the duplicate while it is still queued.
            if (!line->PreviewLoaded())
                emit lineShown(line);
        }
    }
    if (!resized)
        return;
    const int rows = Rows();
    if (rows * lineHeight > height()) {
        // The page is the number of whole rows that fit, kept between 1 and rows. Example: 4 rows
        // of 200 pixels in a 450-pixel area give a page of 2 and a range of 0 to 2.
        const int page = qBound(1, height() / lineHeight, rows);
        // Signals are blocked so that a value clamped by setRange does not call Place(false) from
        // inside Place.
        const QSignalBlocker block(m_scroll);
        m_scroll->setRange(0, rows - page);
        m_scroll->setPageStep(page);
        m_scroll->setEnabled(true);
    } else {
        const QSignalBlocker block(m_scroll);
        m_scroll->setRange(0, 0);
        m_scroll->setValue(0);
        m_scroll->setEnabled(false);
        // The reset to 0 happened with signals blocked, so it did not re-place the lines; they are
        // placed again here at value 0.
        Place(false);
    }
}

void TOrderSummaryContent::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    Place(true);
}

void TOrderSummaryContent::wheelEvent(QWheelEvent* event)
{
    if (m_scroll->isEnabled()) {
        // One notch of a standard wheel is 120 units. Wheeling up gives a positive delta and so a
        // lower row value, and a delta under 120 gives no step.
        const int steps = event->angleDelta().y() / 120;
        m_scroll->setValue(m_scroll->value() - steps);
    }
    // The event is accepted even when the bar is disabled, so it never reaches the parent.
    event->accept();
}

TOrderSummaryPage::TOrderSummaryPage(TThumbsArray& photos, TPriceList& prices, IWizardSource& source,
                                     QWidget* parent)
    : QWizardPage(parent), m_photos(photos), m_prices(prices), m_source(source)
{
    setObjectName(QStringLiteral("TOrderSummaryPage"));
    setProperty("pageTitle", QStringLiteral("Twoje zlecenie - zawartość"));

    // These widgets are created without parents; the layouts set up below reparent them to the
    // page.
    m_content = new TOrderSummaryContent;
    m_allPaper = AllList("allPaper");
    m_allCrop = AllList("allCrop");
    m_allColor = AllList("allColor");
    m_allQuantity = new TQuantitySpin(true);
    m_allQuantity->setObjectName(QStringLiteral("allQuantity"));
    m_prints = new QLabel;
    m_prints->setObjectName(QStringLiteral("prints"));
    m_amount = new QLabel;
    m_amount->setObjectName(QStringLiteral("amount"));
    for (QLabel* figure : {m_prints, m_amount}) {
        figure->setFrameShape(QFrame::StyledPanel);
        figure->setMinimumWidth(110);
        figure->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    }

    auto* all = new QGroupBox(QStringLiteral("Modyfikacja wszystkich"));
    auto* allLayout = new QHBoxLayout(all);
    allLayout->addWidget(new QLabel(QStringLiteral("Papier:")));
    allLayout->addWidget(m_allPaper);
    allLayout->addWidget(new QLabel(QStringLiteral("Kadrowanie:")));
    allLayout->addWidget(m_allCrop);
    allLayout->addWidget(new QLabel(QStringLiteral("Efekt:")));
    allLayout->addWidget(m_allColor);
    allLayout->addWidget(new QLabel(QStringLiteral("Ilość:")));
    allLayout->addWidget(m_allQuantity);

    auto* figures = new QGridLayout;
    figures->addWidget(new QLabel(QStringLiteral("Liczba odbitek")), 0, 0);
    figures->addWidget(m_prints, 0, 1);
    figures->addWidget(new QLabel(QStringLiteral("Do zapłaty")), 1, 0);
    figures->addWidget(m_amount, 1, 1);

    auto* bottom = new QHBoxLayout;
    bottom->addWidget(all, 1);
    bottom->addLayout(figures);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_content, 1);
    layout->addLayout(bottom);

    // Lines that come into view queue their previews instead of loading them inside the signal.
    connect(m_content, &TOrderSummaryContent::lineShown, this, [this](TImageSummary* line) { QueuePreview(line); });
    // Index 0 is the blank entry that FillModifyAll puts first, so choosing it changes nothing.
    // Any other item's text is applied to every line.
    connect(m_allPaper, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            for (TImageSummary* line : m_lines)
                line->SelectPaper(m_allPaper->itemText(index));
    });
    connect(m_allCrop, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            for (TImageSummary* line : m_lines)
                line->SelectCrop(m_allCrop->itemText(index));
    });
    connect(m_allColor, &QComboBox::activated, this, [this](int index) {
        if (index > 0)
            for (TImageSummary* line : m_lines)
                line->SelectColor(m_allColor->itemText(index));
    });
    // Every value change of the common quantity spin reaches OnCommonQuantity.
    connect(m_allQuantity, &QSpinBox::valueChanged, this, [this](int value) { OnCommonQuantity(value); });

    // Lines are built in the constructor, so the photos and the price list must be filled before
    // the page is made.
    OnInitDialog();
}

TOrderSummaryPage::~TOrderSummaryPage() = default;

// Returns a reference into m_gradations. FillModifyAll later reads the same map to collect the
// papers of every format requested while lines were built.
const QStringList& TOrderSummaryPage::Papers(const QString& formatId)
{
    auto it = m_gradations.find(formatId);
    if (it == m_gradations.end()) {
        // A failed request is remembered too: the server is asked once per
        // format, not once per line.
        QStringList names;
        m_source.GetGradations(formatId, names);
        it = m_gradations.insert(formatId, names);
    }
    return it.value();
}

// The order of steps matters: crop options and paper names are gathered while the lines are built,
// and FillModifyAll reads both afterwards.
void TOrderSummaryPage::OnInitDialog()
{
    // The wait cursor lasts for the whole method, including the source calls for currency, crops
    // and each new format's papers.
    TWaitCursor wait;
    m_currency = m_source.CurrencyName();
    m_source.GetKadrowania(m_crops);
    ApplyTotalsFont(m_prints, m_amount);

    for (int i = 0; i < m_photos.GetSize(); ++i) {
        TThumbData* photo = m_photos.GetAt(i);
        intptr_t position = photo->GetFirstFormatPosition();
        // The position works as an iterator: GetNextFormat reads the entry at position and
        // advances it, and 0 ends the walk.
        while (position != 0) {
            int format = 0;
            int quantity = 0;
            photo->GetNextFormat(position, format, quantity);
            // Entries with no copies, or with a format index outside the price list, get no line.
            if (quantity <= 0 || !m_prices.IsValidIndex(format))
                continue;
            const _format& record = m_prices.GetAt(format);
            // One line per photo and format, so a photo ordered in three formats appears three
            // times.
            auto* line = new TImageSummary(*this, m_photos, *photo, format, record, m_crops, nullptr);
            line->InitLine(Papers(record.formatId));
            m_lines << line;
        }
    }
    m_content->SetLines(m_lines);
    FillModifyAll();
}

void TOrderSummaryPage::FillModifyAll()
{
    QStringList papers;
    QSet<QString> seen;
    // Names are merged in the map's key order, keeping the first occurrence, so a paper offered
    // for several formats appears once.
    for (const QStringList& names : std::as_const(m_gradations))
        for (const QString& name : names)
            if (!seen.contains(name)) {
                seen.insert(name);
                papers << name;
            }
    // Each combo starts with a blank entry at index 0, which the activation handlers ignore.
    m_allPaper->addItem(QString());
    m_allPaper->addItems(papers);
    m_allColor->addItem(QString());
    m_allColor->addItems({LoadString(32846), LoadString(32847), LoadString(32848)});
    m_allCrop->addItem(QString());
    for (const _Kadrowanie& option : m_crops)
        m_allCrop->addItem(option.name);
    for (QComboBox* combo : {m_allPaper, m_allCrop, m_allColor}) {
        combo->setCurrentIndex(0);
        FitPopupToItems(combo);
    }
}

void TOrderSummaryPage::QueuePreview(TImageSummary* line)
{
    // One decode per turn of the event loop: the page paints first and
    // stays responsive while the previews of a screenful come in.
    if (!m_previewQueue.contains(line))
        m_previewQueue << line;
    // A timer is started only when the queue grows from empty to one line. While the queue is not
    // empty, LoadNextPreview reschedules itself, so further lines need no extra timer.
    if (m_previewQueue.size() == 1)
        QTimer::singleShot(0, this, [this] { LoadNextPreview(); });
}

void TOrderSummaryPage::LoadNextPreview()
{
    if (m_previewQueue.isEmpty())
        return;
    TImageSummary* line = m_previewQueue.takeFirst();
    // A line scrolled out of view after being queued is dropped without loading. It is queued
    // again when Place next shows it.
    if (line->isVisible())
        line->LoadPreview();
    if (!m_previewQueue.isEmpty())
        QTimer::singleShot(0, this, [this] { LoadNextPreview(); });
}

void TOrderSummaryPage::OnSetActive()
{
    RefreshTotals();
}

bool TOrderSummaryPage::OnWizardNext()
{
    // The minimal order price from configuration, the current total price and the page's currency
    // are supplied to the limit check as callbacks.
    const _OrderLimitsContext context{
        [this] { return m_source.ConfigVal(QStringLiteral("MINIMAL_ORDER_PRICE")); },
        [this] { return double(m_source.Totals().price); },
        [this] { return m_currency; },
    };
    return CheckOrderLimits(m_photos, m_prices, OrderLimitsRules::WithoutMaximum, context);
}

void TOrderSummaryPage::QuantityChanged(int format)
{
    // The format's count is updated on every change, including those made during a bulk update.
    m_photos.CountFormat(format);
    if (m_updating)
        return;
    UpdateAllPrices();
    RefreshTotals();
}

void TOrderSummaryPage::UpdateAllPrices()
{
    for (TImageSummary* line : m_lines)
        line->UpdatePrices();
}

void TOrderSummaryPage::RefreshTotals()
{
    const _OrderTotals totals = m_source.Totals();
    m_prints->setText(QString::asprintf("%d", totals.prints));
    // FormatAmount's text is followed by one blank, like the figures of the info bar.
    m_amount->setText(FormatAmount(double(totals.price), m_currency) + u' ');
}

void TOrderSummaryPage::OnCommonQuantity(int value)
{
    // Negative values are treated as 0, and 0 leaves the lines as they are.
    m_commonQuantity = qMax(0, value);
    if (m_commonQuantity <= 0)
        return;
    // One refresh for all lines, not one per line.
    m_updating = true;
    for (TImageSummary* line : m_lines)
        line->SetQuantityText(m_commonQuantity);
    m_updating = false;
    UpdateAllPrices();
    RefreshTotals();
}

} // namespace zv
