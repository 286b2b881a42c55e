/*
 * Turns message text into what a modal QMessageBox displays, and converts between the program's
 * icon, button and result enums and Qt's. Show first passes the text through MessageBoxText, then
 * maps the icon and buttons, runs the box and maps the pressed button back. A box closed without a
 * button is given a result that depends on the button set.
 */
#include "app/qt_message_box.h"

#include <QMessageBox>
#include <QStringList>

namespace zv {

// Only a text containing a tab anywhere is rewritten. Any other text is returned unchanged with
// AutoText, so Qt decides its format.
QString MessageBoxText(const QString& text, Qt::TextFormat* format)
{
    if (!text.contains(QLatin1Char('\t'))) {
        *format = Qt::AutoText;
        return text;
    }
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        qsizetype start = 0;
        while (start < line.size() && (line[start] == QLatin1Char('\t') || line[start] == QLatin1Char(' ')))
            ++start;
        // Leading tabs and spaces are dropped from every line. Each line is HTML-escaped because
        // the result is rich text. For example, "A\n\tB<c" becomes the paragraph "A<br>B&lt;c",
        // kept on separate lines by white-space:pre.
        line = line.mid(start).toHtmlEscaped();
    }
    *format = Qt::RichText;
    return QStringLiteral("<p style=\"white-space:pre\">") + lines.join(QStringLiteral("<br>")) + QStringLiteral("</p>");
}

MsgResult TQtMessageBox::Show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons)
{
    QMessageBox box;
    box.setWindowTitle(title);
    Qt::TextFormat format = Qt::AutoText;
    const QString shown = MessageBoxText(text, &format);
    box.setTextFormat(format);
    box.setText(shown);
    switch (icon) {
    case MsgIcon::None: box.setIcon(QMessageBox::NoIcon); break;
    case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
    case MsgIcon::Information: box.setIcon(QMessageBox::Information); break;
    case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
    case MsgIcon::Error: box.setIcon(QMessageBox::Critical); break;
    }
    switch (buttons) {
    case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
    case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
    case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    case MsgButtons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    }
    // A Cancel click also falls to the default branch, where it yields Cancel for the two sets
    // that contain a Cancel button.
    switch (box.exec()) {
    case QMessageBox::Yes: return MsgResult::Yes;
    case QMessageBox::No: return MsgResult::No;
    case QMessageBox::Ok: return MsgResult::Ok;
    default: // closed with Escape or the title bar
        return buttons == MsgButtons::Ok ? MsgResult::Ok
             : buttons == MsgButtons::YesNo ? MsgResult::No
                                            : MsgResult::Cancel;
    }
}

} // namespace zv
