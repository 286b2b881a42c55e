#pragma once

#include <QString>

namespace zv {

// The order server's base address, ending in "/": the installation's
// (InstallationConfig) unless a test replaced it; empty when none is set.
QString ServerBaseAddress();
// The server script: the base address followed by "zv.php"; empty without a
// base address.
QString ServerScriptAddress();
// Replaces the address for the rest of the run (tests).
void SetServerBaseAddressForTesting(const QString& address);

} // namespace zv
