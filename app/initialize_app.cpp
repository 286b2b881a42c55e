#include "app/initialize_app.h"

#include "app/startup_update_checks.h"
#include "app/zelvio_doc_template.h"
#include "base/build_info.h"
#include "base/message_box.h"

#include <QDebug>

namespace zv {

TCommandLineInfo TCommandLineInfo::Parse(const QStringList& arguments)
{
    TCommandLineInfo info;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        const QString& argument = arguments.at(i);
        if (argument == QLatin1String("--folder")) {
            if (i + 1 < arguments.size())
                info.folder = arguments.at(++i);
            continue;
        }
        if (argument.startsWith(QLatin1String("--folder="))) {
            info.folder = argument.mid(9);
            continue;
        }
        const bool isSwitch = argument.startsWith(QLatin1Char('/')) || argument.startsWith(QLatin1Char('-'));
        if (isSwitch && argument.mid(1) == QLatin1String("v"))
            info.versionRequested = true;
    }
    return info;
}

QString VersionText()
{
    return QStringLiteral("Zelvio — zamawianie odbitek zdjęć\n\n"
                          "Identyfikator kompilacji: %1\n"
                          "Numer kompilacji: %2\n\n"
                          "Program dostarcza Tevaro dla klientów laboratorium fotograficznego.")
        .arg(QLatin1String(kBuildId))
        .arg(kBuildNumber);
}

std::int32_t InitializeApp(CAppHost* app, QString* newLibraryPath, const QStringList& arguments)
{
    if (!app || !newLibraryPath)
        return 0;

    const TCommandLineInfo commandLine = TCommandLineInfo::Parse(arguments);
    if (commandLine.versionRequested) {
        ShowMessage(VersionText(), MsgIcon::Information, MsgButtons::Ok, QStringLiteral("Zelvio"));
        return 0;
    }

    // A server that does not answer is found out once, with a bounded wait
    // and a notice on the screen, instead of stalling every command.
    const ServerReachability server = ProbeServer();
    if (!server.reachable) {
        // The document tells the customer, once it knows whether an order
        // can be made on the laboratory's data kept from before.
        qWarning().noquote() << "start-up: the server" << server.address << "does not answer";
    } else if (RunStartupUpdateChecks(*newLibraryPath)) {
        return -1; // the launcher installs the new library and calls again
    }

    app->AddDocTemplate(std::make_unique<TZelvioDocTemplate>(commandLine.folder));
    return 1;
}

} // namespace zv
