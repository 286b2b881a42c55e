#pragma once

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

namespace zv {

// The text of a string identifier from the program's string table; empty
// (with a warning in the log) for an identifier the table does not hold.
QString LoadString(int id);

// Fills the printf-style placeholders of a text (%s, %d, %.2f and the like)
// in order with ready-made texts; "%%" is a percent sign. Missing arguments
// leave their placeholder empty and extra ones are dropped, so a text never
// reads past what it is given. Every message with placeholders goes through
// here.
QString FillPlaceholders(const QString& text, const QStringList& args);
// LoadString(id) filled with args.
QString LoadString(int id, const QStringList& args);

// The string table's source as built into the program (UTF-8 lines of
// identifier, tab, quoted text; see resources/strings.tsv).
QByteArrayView StringTableSource();

// Parses a string table source into table. False, with the line named in
// error, on a malformed line, a bad escape or an identifier given twice.
bool ParseStringTable(QByteArrayView source, QHash<int, QString>& table, QString* error = nullptr);

} // namespace zv
