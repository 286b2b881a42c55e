#pragma once

#include <QString>

namespace zv {

// The payment services' configuration: the engine names by which the server
// names two of the services, and the services' addresses (scheme, host and
// port). An empty address stands for the order server itself, whose test
// pages take the services' place in the demo.
struct _PaymentConfig {
    QString przelewy24Engine = QStringLiteral("przelewy24");
    QString allpayEngine = QStringLiteral("allpay");
    QString przelewy24Address;
    QString allpayAddress;
    QString mtransferAddress;
};

// The installation's configuration: zelvio.ini in the program folder.
struct _InstallationConfig {
    // [Server] Address, ending in "/"; the environment variable
    // ZELVIO_SERVER takes its place when set. Empty when neither is.
    QString serverAddress;
    // [Payment] Przelewy24Engine, AllpayEngine, Przelewy24Address,
    // AllpayAddress, MTransferAddress; defaults for what is missing.
    _PaymentConfig payment;
};

// Reads zelvio.ini in folder (and ZELVIO_SERVER).
_InstallationConfig ReadInstallationConfig(const QString& folder);

// The run's configuration, read from the program folder on first use and
// kept for the run. Any thread.
const _InstallationConfig& InstallationConfig();

} // namespace zv
