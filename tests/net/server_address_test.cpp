// Where the server address comes from. It is read once per run, so each case
// runs in a child process of its own.

#include "base/installation_config.h"
#include "net/error_log.h"
#include "net/server_address.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>

namespace zv {
namespace {

// One source of the address: the environment value, the Address in zelvio.ini, and the script
// address expected from them.
struct AddressCase {
    const char* name;
    const char* env; // null: unset
    const char* ini; // null: no zelvio.ini
    const char* script;
};

class ServerAddress : public testing::TestWithParam<AddressCase> {};

// EXPECT_EXIT runs the block in a child process, so the once-per-run read starts fresh in each
// case; calling twice checks that the second answer matches the first.
TEST_P(ServerAddress, ComesFromTheEnvironmentOrZelvioIni)
{
    const AddressCase& c = GetParam();
    QTemporaryDir folder;
    if (c.ini) {
        QFile ini(folder.filePath("zelvio.ini"));
        ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
        // The ini holds a [Server] section with the Address key.
        ini.write(QByteArray("[Server]\nAddress=") + c.ini + "\n");
    }
    EXPECT_EXIT(
        {
            if (c.env)
                setenv("ZELVIO_SERVER", c.env, 1);
            else
                unsetenv("ZELVIO_SERVER");
            SetNetProgramFolderForTesting(folder.path());
            const bool ok = ServerScriptAddress() == QLatin1String(c.script) &&
                            ServerScriptAddress() == QLatin1String(c.script);
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

// The environment wins over the ini, an empty environment counts as unset, a missing slash is
// added before zv.php, and with nothing set the address is empty.
INSTANTIATE_TEST_SUITE_P(
    Sources, ServerAddress,
    testing::Values(AddressCase{"EnvironmentWins", "http://127.0.0.1:8080/", "http://lab.example/", "http://127.0.0.1:8080/zv.php"},
                    AddressCase{"IniWhenNoEnvironment", nullptr, "http://lab.example/photo/", "http://lab.example/photo/zv.php"},
                    AddressCase{"MissingSlashIsAdded", nullptr, "http://lab.example/photo", "http://lab.example/photo/zv.php"},
                    AddressCase{"EmptyEnvironmentFallsBackToIni", "", "http://lab.example/", "http://lab.example/zv.php"},
                    AddressCase{"NothingConfigured", nullptr, nullptr, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// zelvio.ini is read once, from the one program folder: the tests' folder
// reaches the payment keys as well as the server address.
TEST(InstallationConfig, ComesFromTheProgramFolder)
{
    // The same zelvio.ini feeds the server address and the payment settings.
    QTemporaryDir folder;
    QFile ini(folder.filePath("zelvio.ini"));
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[Server]\nAddress=http://lab.example/photo\n"
              "[Payment]\nPrzelewy24Engine=p24\nMTransferAddress=https://mt.example:8443\n");
    // Closed so the bytes are on disk before the child reads them.
    ini.close();
    // A payment key absent from the file comes out with a default value, another comes out empty,
    // and the same object comes back on every call.
    EXPECT_EXIT(
        {
            unsetenv("ZELVIO_SERVER");
            SetNetProgramFolderForTesting(folder.path());
            const _InstallationConfig& config = InstallationConfig();
            const bool ok = config.serverAddress == QLatin1String("http://lab.example/photo/") &&
                            config.payment.przelewy24Engine == QLatin1String("p24") &&
                            config.payment.allpayEngine == QLatin1String("allpay") &&
                            config.payment.przelewy24Address.isEmpty() &&
                            config.payment.mtransferAddress == QLatin1String("https://mt.example:8443") &&
                            &InstallationConfig() == &config && ServerBaseAddress() == config.serverAddress;
            std::exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
} // namespace zv
