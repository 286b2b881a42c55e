#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

namespace zv {

// Writes an order's figures into two items of a window, found by object
// name: the count as "%d", the price as "%.2f %s " (currency name, trailing
// blank). A missing window or item is skipped. Items may be labels or line
// edits.
void ShowOrderFigures(QWidget* window, int count, float price, const QString& countItem, const QString& priceItem);

// The bar at the bottom of the main view with the order's running figures,
// "Liczba odbitek" and "Do zapłaty", and the button "DALEJ >" that starts
// sending the order. Object names: "prints", "amount", "2018" (points, never
// shown), "offline", "next".
class TOrderInfoBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr char kPrintsItem[] = "prints";
    static constexpr char kAmountItem[] = "amount";

    explicit TOrderInfoBar(QWidget* parent = nullptr);

    // The figures of ComputeTotals; the bytes are not shown.
    void ShowTotals(qint64 bytes, int prints, float amount);
    // Italic, medium weight figures, a little smaller than the figure box.
    void SetFiguresFont();
    // "%dpkt = %.2f%s" into the hidden points figure.
    void SetPointsText(const QString& text);
    // Figures and button one under another (a narrow window), or side by side.
    void SetCompact(bool compact);
    // The send command's enabling, as the command chain answers it.
    void SetSendEnabled(bool enabled);
    // Working without the server: "bez połączenia, ceny z 12.12.2026" beside
    // the figures ("offline"); hidden when empty.
    void SetOfflineText(const QString& text);

    QPushButton* NextButton() const { return m_next; }

signals:
    // "DALEJ >" was pressed: the document's send command.
    void sendRequested();

private:
    QLabel* m_prints;
    QLabel* m_amount;
    QLabel* m_points;
    QLabel* m_offline;
    QPushButton* m_next;
};

} // namespace zv
