#pragma once

#include <QColor>
#include <QKeyEvent>
#include <QList>
#include <QString>

#include <optional>

namespace zv {

struct _format;

// The rules of the formats bar, without a window: what a click, a typed
// quantity and the spinner do to the selected photos, which keys a quantity
// field takes, the price field's colour and its tooltip.
namespace formaty {

// A click on a format's button: every selected photo gets the quantity the
// first one decides: 1 when it has no print of the format, else 0.
int ClickQuantity(int firstPhotoQuantity);

// A typed quantity: digits only, at most kMaxPrintQuantity. Nothing for an
// empty text (nothing changes) and for a larger number (refused).
std::optional<int> ParseQuantity(const QString& text);

// The spinner: current plus step, within 0 and kMaxPrintQuantity.
int SpinQuantity(int current, int step);

// What a quantity field takes from the keyboard: digits (the number pad's
// too), the keys that edit and move in the text (Backspace, Delete, arrows,
// Home, End, with Shift to select), Enter that ends the editing, and the standard select-all, copy, cut,
// paste, undo and redo. Letters, signs and everything else are refused;
// the field's validator keeps pasted text to digits.
bool KeyAllowed(const QKeyEvent& event);

// Background of a price field: GetPrintQuality's 1 green, 2 yellow, 3 red,
// anything else (and none or several photos) white.
QColor QualityColor(int quality);

// The quality legend shown as every price field's tooltip.
QString QualityLegend();

// Under the legend: the format's tiers and, when the order's total of the
// format is below a cheaper tier, how many more prints reach it, e.g.
// "jeszcze 7 odbitek do ceny 0.40 PLN". Empty for a format without tiers.
QString TierHint(const _format& format, int total, const QString& currency);

// Amount as every amount on screen: "%.2f %s" ("0.40 PLN").
QString Amount(double value, const QString& currency);

// Horizontal scrolling of the columns: a line is a twentieth and a page a
// tenth of the hidden width, at least 5 pixels.
int LineStep(int hiddenWidth);
int PageStep(int hiddenWidth);

} // namespace formaty
} // namespace zv
