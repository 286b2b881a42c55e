/*
 * Reads zelvio.ini from the given folder into an _InstallationConfig, with ZELVIO_SERVER taking
 * the place of the ini's server address. InstallationConfig reads it once from the program folder
 * and hands out that same object for the rest of the run.
 */
#include "base/installation_config.h"

#include "base/program_folder.h"

#include <QSettings>

namespace zv {

namespace {

QString WithSlash(QString address)
{
    address = address.trimmed();
    if (!address.isEmpty() && !address.endsWith(u'/'))
        address += u'/';
    return address;
}

} // namespace

_InstallationConfig ReadInstallationConfig(const QString& folder)
{
    _InstallationConfig config;
    QString dir = folder;
    if (!dir.endsWith(u'/'))
        dir += u'/';
    QSettings ini(dir + QStringLiteral("zelvio.ini"), QSettings::IniFormat);

    const QByteArray env = qgetenv("ZELVIO_SERVER");
    // A set but empty variable counts as unset, so the ini value is used.
    config.serverAddress = WithSlash(env.isEmpty() ? ini.value(QStringLiteral("Server/Address")).toString()
                                                   : QString::fromLocal8Bit(env));

    _PaymentConfig& payment = config.payment;
    ini.beginGroup(QStringLiteral("Payment"));
    // Engine names keep their defaults when a key is missing; the addresses default to empty.
    payment.przelewy24Engine = ini.value(QStringLiteral("Przelewy24Engine"), payment.przelewy24Engine).toString();
    payment.allpayEngine = ini.value(QStringLiteral("AllpayEngine"), payment.allpayEngine).toString();
    payment.przelewy24Address = ini.value(QStringLiteral("Przelewy24Address")).toString();
    payment.allpayAddress = ini.value(QStringLiteral("AllpayAddress")).toString();
    payment.mtransferAddress = ini.value(QStringLiteral("MTransferAddress")).toString();
    return config;
}

const _InstallationConfig& InstallationConfig()
{
    // A function-local static, so it is initialised once, even with several threads; later edits
    // to the ini or the environment are not seen.
    static const _InstallationConfig config = ReadInstallationConfig(GetProgramFolder());
    return config;
}

} // namespace zv
