// A newer libqrb.so as the update tests serve it: it writes which build
// runs, in which process, to "events.txt" beside itself and ends start-up.

#include "app/app_host.h"

#include <QFile>

#include <dlfcn.h>
#include <unistd.h>

namespace {

QString ownFolder()
{
    Dl_info info{};
    dladdr(reinterpret_cast<void*>(&ownFolder), &info);
    const QString path = QFile::decodeName(info.dli_fname);
    return path.left(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

#ifndef NEXT_NO_EXPORT
extern "C" __attribute__((visibility("default"))) std::int32_t InitializeApp(zv::CAppHost*, QString*)
{
    QFile file(ownFolder() + QStringLiteral("events.txt"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write(QStringLiteral("next %1 %2\n").arg(NEXT_BUILD).arg(getpid()).toUtf8());
    return 0;
}
#else
// Loads, but offers nothing to call.
extern "C" __attribute__((visibility("default"))) int NotTheEntry()
{
    return NEXT_BUILD;
}
#endif
