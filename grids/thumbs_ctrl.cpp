/*
 * Shows a collection as a scrolling grid of thumbnails with name labels, a selection, a rubber
 * band and one background loader. TGridLayout turns the viewport size, item count and scroll
 * position into cells. Relayout pushes the layout's range and position into the vertical bar, and
 * scrollContentsBy carries the bar's value back; m_syncingBar keeps the two from chasing each
 * other. Each relayout or real scroll restarts the loader on the visible indexes, and each loaded
 * item repaints only its own cell. Selection changes go through TGridSelection and then
 * SelectionMutated, and selectionChanged is emitted only when the user made the change.
 */
#include "grids/thumbs_ctrl.h"

#include "grids/grid_painting.h"
#include "photos/thumb_data.h"
#include "photos/thumb_loader.h"
#include "photos/thumbs_array.h"

#include <QFontMetrics>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleHints>
#include <QGuiApplication>
#include <QWheelEvent>

namespace zv {

namespace {

// The label band's fill and the outline of box and band are both partly transparent, so the
// thumbnail and background show through them a little.
const QColor kLabelFill(0xC8, 0xC8, 0xC8, 0xB4);
const QColor kOutline(0x14, 0x14, 0x14, 0xC8);

} // namespace

// Starts with an empty collection of its own, so m_items stays non-null until SetItems(nullptr,
// false) is called.
TThumbsCtrl::TThumbsCtrl(QWidget *parent)
    : QAbstractScrollArea(parent), m_items(new TThumbsArray), m_owns(true), m_loader(new TThumbLoader(this))
{
    setObjectName(QStringLiteral("TThumbsCtrl"));
    setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // Strong focus lets arrows, Escape and Ctrl+A reach keyPressEvent after either a click or a
    // tab.
    setFocusPolicy(Qt::StrongFocus);
    // Every pixel is painted from the cached background.
    viewport()->setAttribute(Qt::WA_OpaquePaintEvent);
    viewport()->setAutoFillBackground(false);
    // The bar's value counts rows, as the wheel code treats it, so an arrow click on the bar moves
    // one row.
    verticalScrollBar()->setSingleStep(1);

    m_font = QFont(QStringLiteral("Arial"));
    m_font.setStyleHint(QFont::SansSerif);
    m_font.setPixelSize(11);
    m_font.setBold(true);
    const QFontMetrics metrics(m_font);
    // PaintCell sizes each label band from this height.
    m_textHeight = metrics.height();

    // Each decoded item repaints only its own cell, and only when it is on screen.
    connect(m_loader, &TThumbLoader::itemLoaded, this, &TThumbsCtrl::InvalidateItem);
    connect(m_loader, &TThumbLoader::idle, this, &TThumbsCtrl::loaderIdle);
}

TThumbsCtrl::~TThumbsCtrl()
{
    // The loader is reset first so that it lets go of the collection before that collection is
    // deleted.
    ResetLoader();
    if (m_owns)
        delete m_items;
}

int TThumbsCtrl::ItemCount() const
{
    return m_items ? m_items->GetSize() : 0;
}

void TThumbsCtrl::SetItems(TThumbsArray *items, bool owns)
{
    ResetLoader();
    CancelBand();
    m_selection.Clear();
    // Only an owned collection is ever deleted, and not when the same pointer is passed in again:
    // SetItems(m_items, true) keeps it alive.
    TThumbsArray *old = m_owns ? m_items : nullptr;
    if (items) {
        m_items = items;
        m_owns = owns;
    } else if (owns) {
        m_items = new TThumbsArray;
        m_owns = true;
    } else {
        m_items = nullptr;
        m_owns = false;
    }
    if (old != m_items)
        delete old;
    // Labels are cached by index, so a new collection makes all of them stale.
    m_labels.clear();
    // A new collection always opens at its first row.
    m_layout.SetScrollPos(0);
    // Subclasses see the cleared selection before the relayout; TThumbsEditor builds its selection
    // again after this returns.
    SelectionMutated();
    Relayout();
}

// Does not emit selectionChanged; the Ctrl+A path calls NotifySelectionChanged itself.
void TThumbsCtrl::SelectAll(bool select)
{
    if (select)
        m_selection.SelectAll(ItemCount());
    else
        m_selection.Clear();
    SelectionMutated();
    viewport()->update();
}

void TThumbsCtrl::SetSelected(int index, bool selected)
{
    // Out-of-range indexes are ignored, which includes every index when there is no collection.
    if (index < 0 || index >= ItemCount())
        return;
    m_selection.Set(index, selected);
    SelectionMutated();
    InvalidateItem(index);
}

void TThumbsCtrl::SelectIndexes(const QList<int> &indexes)
{
    // Negative or too-large indexes are skipped. The whole viewport is repainted because the
    // indexes may lie anywhere.
    for (int index : indexes)
        if (index >= 0 && index < ItemCount())
            m_selection.Set(index, true);
    SelectionMutated();
    viewport()->update();
}

QList<TThumbData *> TThumbsCtrl::SelectedPhotos() const
{
    QList<TThumbData *> photos;
    if (!m_items)
        return photos;
    // The photos come in the order of Indexes(); an index for which GetAt yields null is left out.
    for (int index : m_selection.Indexes())
        if (TThumbData *item = m_items->GetAt(index))
            photos.append(item);
    return photos;
}

void TThumbsCtrl::InvalidateItem(int index)
{
    // The same bounds that paintEvent tests are used here, so repainting this area redraws the
    // whole cell.
    if (m_layout.IsCellVisible(index))
        viewport()->update(m_layout.PaintBounds(m_layout.CellRect(index)));
}

void TThumbsCtrl::StartLoader()
{
    // A hidden grid has no visible cells; showing it starts the loader.
    if (ItemCount() == 0 || !isVisible())
        return;
    const QList<int> visible = m_layout.VisibleIndexes();
    if (visible.isEmpty())
        return;
    const TGridMetrics &m = m_layout.Metrics();
    // Decoded at the screen's pixel density; drawing fits them into the box.
    const qreal dpr = viewport()->devicePixelRatioF();
    // The decode size is the box in device pixels; for example, a 90 x 90 box at ratio 1.5 asks
    // for 135 x 135.
    m_loader->Start(m_items, visible, (QSizeF(m.ThumbWidth, m.ThumbHeight) * dpr).toSize());
}

void TThumbsCtrl::StopLoader()
{
    m_loader->Stop();
}

void TThumbsCtrl::SetFaceFinder(TFaceFinder *finder)
{
    m_loader->SetFaceFinder(finder);
}

void TThumbsCtrl::ResetLoader()
{
    m_loader->Reset();
}

void TThumbsCtrl::SetMetrics(const TGridMetrics &metrics)
{
    m_layout.SetMetrics(metrics);
    m_labels.clear();
    updateGeometry();
    Relayout();
}

QSize TThumbsCtrl::minimumSizeHint() const
{
    const TGridMetrics &m = m_layout.Metrics();
    // The frame counts on both sides, and the scroll bar's width is counted even while the bar is
    // hidden.
    const int frame = 2 * frameWidth();
    const int bar = style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, this);
    // One pitch minus its trailing gap is exactly one cell wide; for example, a pitch of 100 with
    // a gap of 10 gives 90 plus the margins.
    return QSize(m.MarginLeft + m.MarginRight + m.PitchX() - m.GapX + frame + bar,
                 m.MarginTop + m.MarginBottom + m.PitchY() - m.GapY + frame);
}

QSize TThumbsCtrl::sizeHint() const
{
    const TGridMetrics &m = m_layout.Metrics();
    // Two more pitches each way give room for three columns and three rows.
    return minimumSizeHint() + QSize(2 * m.PitchX(), 2 * m.PitchY());
}

void TThumbsCtrl::Relayout()
{
    m_layout.Layout(viewport()->size(), ItemCount());
    QScrollBar *bar = verticalScrollBar();
    // The bar follows the layout here; scrollContentsBy must not echo it.
    // (Its signals stay on: the area shows and hides it by its range.)
    m_syncingBar = true;
    // setRange and setValue may clamp or emit valueChanged; while the flag is set,
    // scrollContentsBy ignores the resulting calls.
    bar->setRange(0, m_layout.ScrollMax());
    bar->setPageStep(m_layout.PageStep());
    bar->setValue(m_layout.ScrollPos());
    m_syncingBar = false;
    viewport()->update();
    // Every layout restarts the loader on the new set of visible cells.
    StartLoader();
}

void TThumbsCtrl::NotifySelectionChanged()
{
    SelectionMutated();
    emit selectionChanged();
}

void TThumbsCtrl::scrollContentsBy(int, int)
{
    if (m_syncingBar)
        return;
    // This takes the bar's value after a user move or a setValue outside Relayout. Nothing is
    // repainted or reloaded unless SetScrollPos reports a change.
    if (m_layout.SetScrollPos(verticalScrollBar()->value())) {
        viewport()->update();
        StartLoader();
    }
}

void TThumbsCtrl::resizeEvent(QResizeEvent *event)
{
    QAbstractScrollArea::resizeEvent(event);
    Relayout();
}

void TThumbsCtrl::showEvent(QShowEvent *event)
{
    QAbstractScrollArea::showEvent(event);
    // StartLoader does nothing while the grid is hidden, so showing the grid is what starts
    // loading.
    Relayout();
}

bool TThumbsCtrl::viewportEvent(QEvent *event)
{
    // The bar coming or going resizes the viewport alone.
    if (event->type() == QEvent::Resize) {
        const bool handled = QAbstractScrollArea::viewportEvent(event);
        // Comparing sizes avoids a second layout when resizeEvent has already laid out for this
        // viewport size.
        if (m_layout.ClientSize() != viewport()->size())
            Relayout();
        return handled;
    }
    return QAbstractScrollArea::viewportEvent(event);
}

void TThumbsCtrl::EnsureBackground()
{
    const QSize size = viewport()->size();
    // Made at the screen's pixel density, so that it is copied, not scaled.
    const qreal dpr = viewport()->devicePixelRatioF();
    const QSize pixels = (QSizeF(size) * dpr).toSize();
    // The image is rebuilt only when its pixel size or ratio changes. For example, 400 x 300 at
    // ratio 2 needs 800 x 600, and moving to a ratio-1 screen fails this check.
    if (m_background.size() == pixels && m_background.devicePixelRatio() == dpr)
        return;
    m_background = QImage(pixels, QImage::Format_RGB32);
    m_background.setDevicePixelRatio(dpr);
    QPainter painter(&m_background);
    // The image's ratio makes the painter work in logical units, so the gradient spans the logical
    // rectangle.
    const QRect rect(QPoint(0, 0), size);
    painter.fillRect(rect, BackgroundGradient(rect));
}

const TThumbsCtrl::Label &TThumbsCtrl::LabelOf(int index, const TThumbData &item)
{
    // A count mismatch, after clear() in SetItems or SetMetrics or after the collection grows,
    // replaces every cached label with a blank one.
    if (m_labels.size() != size_t(ItemCount()))
        m_labels.assign(size_t(ItemCount()), Label{});
    Label &label = m_labels[size_t(index)];
    // A label is rebuilt when the cached name differs from the item's name, or when the name is
    // non-empty but nothing is shown for it.
    if (label.name != item.DisplayName || (label.shown.isEmpty() && !item.DisplayName.isEmpty())) {
        const QFontMetrics metrics(m_font);
        label.name = item.DisplayName;
        // The width is measured from the elided text, so the band PaintCell draws fits what is
        // actually shown.
        label.shown = metrics.elidedText(item.DisplayName, Qt::ElideRight, m_layout.LabelTextWidth());
        label.width = metrics.horizontalAdvance(label.shown);
        label.text = QStaticText(label.shown);
        label.text.setTextFormat(Qt::PlainText);
        // The text is laid out once with the grid's font; paintEvent sets the same font before
        // drawing it.
        label.text.prepare(QTransform(), m_font);
    }
    return label;
}

QString TThumbsCtrl::ShownName(int index)
{
    const TThumbData *item = m_items ? m_items->GetAt(index) : nullptr;
    // Gives an empty string when there is no collection or no item at the index.
    return item ? LabelOf(index, *item).shown : QString();
}

void TThumbsCtrl::SetEmptyText(const QString &text)
{
    if (text == m_emptyText)
        return;
    m_emptyText = text;
    viewport()->update();
}

void TThumbsCtrl::paintEvent(QPaintEvent *event)
{
    QPainter painter(viewport());
    EnsureBackground();
    const QRect exposed = event->rect();
    const qreal dpr = m_background.devicePixelRatio();
    // The source rectangle is the exposed area in device pixels; for example, exposed (10, 20) 50
    // x 40 at ratio 2 reads (20, 40) 100 x 80.
    painter.drawImage(QRectF(exposed), m_background,
                      QRectF(QPointF(exposed.topLeft()) * dpr, QSizeF(exposed.size()) * dpr));

    const int count = ItemCount();
    if (count > 0) {
        painter.setFont(m_font);
        const int first = m_layout.FirstVisibleIndex();
        // Only the visible rows are tested. For example, first 12 with 4 per row and 3 rows tests
        // 12 to 23, cut at the item count.
        const int last = std::min(count, first + m_layout.ItemsPerRow() * m_layout.VisibleRows());
        for (int index = first; index < last; ++index) {
            const QRect cell = m_layout.CellRect(index);
            if (m_layout.PaintBounds(cell).intersects(exposed))
                PaintCell(painter, index, cell);
        }
    }

    if (count == 0 && !m_emptyText.isEmpty()) {
        // The window's own font and text colour, wrapped to the grid's width.
        painter.setFont(font());
        painter.setPen(palette().color(QPalette::WindowText));
        const QRect area = viewport()->rect().adjusted(16, 16, -16, -16);
        painter.drawText(area, Qt::AlignCenter | Qt::TextWordWrap, m_emptyText);
    }

    // The band is painted last, over the cells, as a translucent fill with a 1-pixel edge.
    if (m_banding) {
        const QRect band = QRect(m_pressPos, m_bandEnd).normalized();
        QColor fill = m_selectionColor;
        fill.setAlpha(60);
        painter.fillRect(band, fill);
        painter.setPen(QPen(m_selectionColor, 1));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(band);
    }
}

void TThumbsCtrl::PaintCell(QPainter &painter, int index, const QRect &cell)
{
    TThumbData *item = m_items->GetAt(index);
    if (!item)
        return;
    const TGridMetrics &m = m_layout.Metrics();
    const QRect thumb = m_layout.ThumbRect(cell);
    // A cell whose image is not drawn stays background while loading. The mark appears only after
    // loading has finished and shows no usable size.
    if (!item->DrawImage(painter, thumb.x(), thumb.y(), thumb.width(), thumb.height())) {
        // Decoded, but nothing to show: a broken, empty or vanished file.
        if (item->Loaded && item->Ready && (item->Width <= 0 || item->Height <= 0 || item->ImageSize().isEmpty()))
            PaintUnreadableMark(painter, thumb);
    }

    // Drawing order matters: the label band covers the thumbnail, then the outlines, the text and
    // the selection frame go on top.
    const Label &label = LabelOf(index, *item);
    const QRect band = m_layout.LabelRect(cell, label.width, m_textHeight);
    painter.fillRect(band, kLabelFill);
    OutlineRect(painter, thumb, kOutline);
    OutlineRect(painter, band, kOutline);
    painter.setPen(Qt::black);
    painter.drawStaticText(QPoint(band.left() + m.LabelOffsetX + m.TextPadX, band.top() + m.TextPadY), label.text);

    if (m_selection.Contains(index))
        FrameRect(painter, m_layout.SelectionFrame(cell), m_selectionColor);
}

void TThumbsCtrl::ScrollToShow(int index)
{
    // Setting the bar's value goes through scrollContentsBy, which moves the layout and reloads.
    verticalScrollBar()->setValue(m_layout.ScrollPosShowing(index));
}

void TThumbsCtrl::UpdateBand(const QRect &before)
{
    const QRect now = QRect(m_pressPos, m_bandEnd).normalized();
    // The union of the old and new band erases the old edge. The 2-pixel margin covers the pen
    // outline drawn just past the rectangle.
    viewport()->update((before | now).adjusted(-2, -2, 2, 2));
}

void TThumbsCtrl::CancelBand()
{
    if (!m_banding)
        return;
    m_banding = false;
    m_dragArmed = false;
    // Cancelling only erases the band; the selection is left as it was.
    UpdateBand(QRect(m_pressPos, m_bandEnd).normalized());
}

void TThumbsCtrl::wheelEvent(QWheelEvent *event)
{
    // One row per notch.
    m_wheelRemainder += event->angleDelta().y();
    // A notch is 120, and the remainder keeps partial deltas: two deltas of 60 make one row.
    // Integer division truncates toward zero, so -180 gives -1 row with -60 kept.
    const int rows = m_wheelRemainder / 120;
    m_wheelRemainder -= rows * 120;
    if (rows != 0)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - rows);
    event->accept();
}

void TThumbsCtrl::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Escape && m_banding) {
        CancelBand();
        event->accept();
        return;
    }
    if (event->matches(QKeySequence::SelectAll)) {
        // Ctrl+A is consumed even when the grid is not selectable or empty.
        if (m_selectable && ItemCount() > 0) {
            SelectAll(true);
            NotifySelectionChanged();
        }
        event->accept();
        return;
    }
    TGridKey key;
    switch (event->key()) {
    case Qt::Key_Left: key = TGridKey::Left; break;
    case Qt::Key_Right: key = TGridKey::Right; break;
    case Qt::Key_Up: key = TGridKey::Up; break;
    case Qt::Key_Down: key = TGridKey::Down; break;
    default: QAbstractScrollArea::keyPressEvent(event); return;
    }
    // Without a selection, the arrows are handed to the scroll area.
    if (!m_selectable || m_selection.IsEmpty()) {
        QAbstractScrollArea::keyPressEvent(event);
        return;
    }
    event->accept();
    const int target = m_selection.KeyTarget(key, m_layout.ItemsPerRow(), ItemCount());
    // A negative target means there is nowhere to move, and the key is still consumed.
    if (target < 0)
        return;
    m_selection.SelectOnly(target);
    ScrollToShow(target);
    viewport()->update();
    NotifySelectionChanged();
}

void TThumbsCtrl::mousePressEvent(QMouseEvent *event)
{
    // Focus is taken even when the grid is not selectable.
    setFocus(Qt::MouseFocusReason);
    if (!m_selectable)
        return;
    const QPoint pos = event->position().toPoint();
    if (event->button() == Qt::RightButton) {
        // A right press during a band only cancels the band.
        if (m_banding) {
            CancelBand();
            return;
        }
        const int index = m_layout.IndexAt(pos);
        m_selection.ApplyRightClick(index);
        viewport()->update();
        NotifySelectionChanged();
        OnRightClick(index);
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    const int index = m_layout.IndexAt(pos);
    m_banding = true;
    m_pressPos = m_bandEnd = pos;
    // Each left press starts a band. A drag is armed only on an already selected cell, without
    // modifiers, and when the subclass allows it.
    m_dragArmed = CanDragOut() && event->modifiers() == Qt::NoModifier && index >= 0 && m_selection.Contains(index);
    UpdateBand(QRect(pos, pos));
}

void TThumbsCtrl::mouseMoveEvent(QMouseEvent *event)
{
    if (!m_banding)
        return;
    const QPoint pos = event->position().toPoint();
    // The distance is Manhattan; for example, with a distance of 10, a move of 6 right and 4 down
    // starts the drag.
    if (m_dragArmed && (pos - m_pressPos).manhattanLength() >= QGuiApplication::styleHints()->startDragDistance()) {
        CancelBand();
        StartDragOut();
        return;
    }
    // The old rectangle is kept so that UpdateBand can erase it.
    const QRect before = QRect(m_pressPos, m_bandEnd).normalized();
    m_bandEnd = pos;
    UpdateBand(before);
}

void TThumbsCtrl::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !m_banding)
        return;
    m_bandEnd = event->position().toPoint();
    const QRect band = QRect(m_pressPos, m_bandEnd).normalized();
    m_banding = false;
    m_dragArmed = false;
    const Qt::KeyboardModifiers modifiers = event->modifiers();
    // The Ctrl and Shift state at release decides how ApplyBand combines the band's indexes with
    // the selection.
    m_selection.ApplyBand(m_layout.IndexesIn(band), modifiers & Qt::ControlModifier, modifiers & Qt::ShiftModifier);
    viewport()->update();
    NotifySelectionChanged();
}

void TThumbsCtrl::mouseDoubleClickEvent(QMouseEvent *event)
{
    // A quick second right click is still a right click.
    if (event->button() == Qt::RightButton) {
        // Qt delivers the second press of a pair here instead of as a press.
        mousePressEvent(event);
        return;
    }
    if (!m_selectable || event->button() != Qt::LeftButton)
        return;
    // The first click of the pair has selected the cell already.
    CancelBand();
    const int index = m_layout.IndexAt(event->position().toPoint());
    // Double-clicking an already selected cell keeps the rest of a multi-selection.
    if (index >= 0 && !m_selection.Contains(index)) {
        m_selection.ApplyBand({index}, false, false);
        viewport()->update();
        NotifySelectionChanged();
    }
    // Called with -1 on empty space as well; the overrides check the index.
    OnDoubleClick(index);
}

} // namespace zv
