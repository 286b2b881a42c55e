/*
 * Holds the order server's address: it is read from the installation settings on first use and
 * kept under a mutex, so concurrent callers read it only once. A test can replace it with a
 * normalised address.
 */
#include "net/server_address.h"

#include "base/installation_config.h"

#include <mutex>

namespace zv {

namespace {

std::mutex g_mutex;
bool g_known = false;
QString g_address;

QString Normalised(QString address)
{
    address = address.trimmed();
    // An empty address stays empty, so ServerScriptAddress still returns an empty string.
    if (!address.isEmpty() && !address.endsWith(u'/'))
        address += u'/';
    return address;
}

} // namespace

QString ServerBaseAddress()
{
    std::lock_guard lock(g_mutex);
    if (!g_known) {
        g_address = InstallationConfig().serverAddress;
        g_known = true;
    }
    return g_address;
}

QString ServerScriptAddress()
{
    const QString base = ServerBaseAddress();
    return base.isEmpty() ? QString() : base + QStringLiteral("zv.php");
}

void SetServerBaseAddressForTesting(const QString& address)
{
    std::lock_guard lock(g_mutex);
    g_address = Normalised(address);
    g_known = true;
}

} // namespace zv
