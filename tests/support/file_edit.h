#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace zv::test {

// Rewrites a file with every `from` replaced by `to`, as a person or an
// earlier version might have left it; false when the file lacks `from`.
inline bool ReplaceInFile(const QString& path, const QByteArray& from, const QByteArray& to)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray text = file.readAll();
    file.close();
    if (!text.contains(from))
        return false;
    text.replace(from, to);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

} // namespace zv::test
