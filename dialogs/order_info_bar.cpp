/*
 * Builds the bar that shows an order's print count and amount due, along with a hidden points
 * figure, an offline notice and the send button, and writes order figures into named labels or
 * line edits. Figure puts each value in its own group box. ShowTotals passes the bar itself to
 * ShowOrderFigures, which finds the figures again by object name, so the names set at construction
 * must match kPrintsItem and kAmountItem. The other setters act directly on the stored child
 * pointers or on the layout, and a press of the button is re-emitted as sendRequested.
 */
#include "dialogs/order_info_bar.h"

#include "net/server_connector.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {
namespace {

// Gives the group box a vertical layout that holds only the new label, so the group sizes itself
// around one figure. The label's object name is what SetItemText later searches for.
QLabel* Figure(QGroupBox* group, const char* name, const QString& text, Qt::Alignment alignment)
{
    auto* figure = new QLabel(text, group);
    figure->setObjectName(QLatin1String(name));
    // Vertical centring is always added to whatever horizontal alignment is passed in.
    figure->setAlignment(alignment | Qt::AlignVCenter);
    figure->setMinimumWidth(70);
    auto* layout = new QVBoxLayout(group);
    layout->setContentsMargins(6, 2, 6, 2);
    layout->addWidget(figure);
    return figure;
}

// Searches the whole child tree of window by object name, trying a label first and a line edit
// second. A name that matches neither leaves everything unchanged.
void SetItemText(QWidget* window, const QString& item, const QString& text)
{
    // An empty name is skipped rather than searched, so passing an empty item leaves that figure
    // alone.
    if (item.isEmpty())
        return;
    if (auto* label = window->findChild<QLabel*>(item))
        label->setText(text);
    else if (auto* edit = window->findChild<QLineEdit*>(item))
        edit->setText(text);
}

} // namespace

void ShowOrderFigures(QWidget* window, int count, float price, const QString& countItem, const QString& priceItem)
{
    if (!window)
        return;
    SetItemText(window, countItem, QString::number(count));
    // For a price of 12.5 the text becomes "12.50 ", then the currency name, then one more blank.
    SetItemText(window, priceItem, QString::asprintf("%.2f ", double(price)) + GetCurrencyName() + QLatin1Char(' '));
}

TOrderInfoBar::TOrderInfoBar(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("2008"));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);

    auto* printsGroup = new QGroupBox(QStringLiteral("Liczba odbitek"), this);
    m_prints = Figure(printsGroup, kPrintsItem, QStringLiteral("0"), Qt::AlignHCenter);
    auto* amountGroup = new QGroupBox(QStringLiteral("Do zapłaty"), this);
    // The placeholder stays until the first ShowTotals replaces it.
    m_amount = Figure(amountGroup, kAmountItem, QStringLiteral("0,00 "), Qt::AlignRight);
    auto* pointsGroup = new QGroupBox(QStringLiteral("Twoje punkty"), this);
    // The points figure has no named constant and its group starts hidden. Only SetPointsText
    // writes to it, and nothing in this class shows the group.
    m_points = Figure(pointsGroup, "2018", QString(), Qt::AlignHCenter);
    pointsGroup->hide();

    m_offline = new QLabel(this);
    m_offline->setObjectName(QStringLiteral("offline"));
    m_offline->setStyleSheet(QStringLiteral("color: #a00000; font-weight: bold;"));
    // Stays hidden until SetOfflineText receives non-empty text.
    m_offline->hide();

    m_next = new QPushButton(QStringLiteral("DALEJ >"), this);
    m_next->setObjectName(QStringLiteral("next"));
    // Disabled until SetSendEnabled turns it on.
    m_next->setEnabled(false);
    m_next->setMinimumHeight(36);

    layout->addWidget(printsGroup);
    layout->addWidget(amountGroup);
    layout->addWidget(pointsGroup);
    // Stretch factor 1 lets the offline notice take the spare width, which pushes the button
    // against the right edge.
    layout->addWidget(m_offline, 1, Qt::AlignVCenter | Qt::AlignRight);
    layout->addWidget(m_next, 0, Qt::AlignTop | Qt::AlignRight);
    connect(m_next, &QPushButton::clicked, this, &TOrderInfoBar::sendRequested);
}

// The byte count is ignored. Prints and amount go through ShowOrderFigures with the bar as the
// window, so the two labels are found by their object names.
void TOrderInfoBar::ShowTotals(qint64, int prints, float amount)
{
    ShowOrderFigures(this, prints, amount, QLatin1String(kPrintsItem), QLatin1String(kAmountItem));
}

void TOrderInfoBar::SetFiguresFont()
{
    QFont font = m_prints->font();
    // The pixel size is the current line height plus 2, never under 12: a height of 15 gives 17,
    // and a height of 8 gives 12.
    font.setPixelSize(std::max(m_prints->fontMetrics().height() + 4 - 2, 12));
    font.setWeight(QFont::Medium);
    font.setItalic(true);
    m_prints->setFont(font);
    m_amount->setFont(font);
    m_points->setFont(font);
}

void TOrderInfoBar::SetPointsText(const QString& text)
{
    m_points->setText(text);
}

void TOrderInfoBar::SetCompact(bool compact)
{
    // The cast relies on the QHBoxLayout installed in the constructor. Switching its direction
    // stacks the groups, notice and button vertically, or puts them back in a row.
    static_cast<QBoxLayout*>(layout())->setDirection(compact ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
}

void TOrderInfoBar::SetSendEnabled(bool enabled)
{
    m_next->setEnabled(enabled);
}

void TOrderInfoBar::SetOfflineText(const QString& text)
{
    m_offline->setText(text);
    // An empty text hides the notice, which also frees its space in the row.
    m_offline->setVisible(!text.isEmpty());
}

} // namespace zv
