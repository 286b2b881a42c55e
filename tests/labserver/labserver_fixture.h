/*
 * Test fixture that copies sample data into a temporary folder and starts a LabServerProcess on it
 * before each test. Its helpers post the server script's commands and read values out of the
 * XML-like replies. Post is the one road for form commands: BeginOrder and Status build their
 * field lists on it, and SendFile sends uploads through its own client. Attr and Ok pick values
 * out of replies with a regex and a substring test. Stored and WriteFile work in the same
 * temporary folder, so a test can give the server files to upload and check what it wrote under
 * store/. Subclasses change the server's command line by overriding ServerArgs.
 */
#pragma once

// A labserver on a loopback port with helpers that speak the script's
// commands: the fixture of the labserver tests.

#include "base/build_info.h"
#include "net/http_client.h"
#include "net/internet_handle.h"
#include "tests/net/labserver_process.h"
#include "tests/net/order_servers.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace zv::test {

// The zvver value sent with every command: the build id and build number joined by a dash.
// SendFile lets a test send another value instead.
inline const QString kVersion = QStringLiteral("%1-%2").arg(QLatin1String(kBuildId)).arg(kBuildNumber);

class LabServerOrders : public testing::Test {
protected:
    // data and store live under m_dir, which is removed with the fixture, so every test starts
    // from an untouched copy of the sample data.
    void SetUp() override
    {
        ASSERT_TRUE(test::CopySampleData(m_dir.filePath("data")));
        ASSERT_TRUE(m_server.Start(m_dir.filePath("data"), m_dir.filePath("store"), ServerArgs()));
    }

    // The default arguments put the FTP root inside the temporary folder. An override replaces
    // them entirely, as the slow-sender fixture does.
    virtual QStringList ServerArgs() { return {"--ftp-root", m_dir.filePath("ftp")}; }

    // Posts fields (and files: name -> path) to the script; the reply text.
    QByteArray Post(const QList<std::pair<QString, QString>>& fields, const QList<std::pair<QString, QString>>& files = {},
                    bool packed = false)
    {
        // packed chooses the compressed client, and only BeginOrder sets it. AddParam's third
        // argument marks the value as the path of a file to send.
        THttpCompressedClient client(packed);
        for (const auto& [name, value] : fields)
            client.AddParam(name, value);
        for (const auto& [name, path] : files)
            client.AddParam(name, path, true);
        // A failed connection or send returns the text "<no reply>", which fails Ok and any
        // expected content, so the test fails on its check rather than here.
        if (!client.Open(m_server.BaseAddress() + "zv.php") || !client.Send())
            return "<no reply>";
        QByteArray text;
        client.ReadReply(text);
        return text;
    }
    static QString Attr(const QByteArray& reply, const char* element, const char* attr)
    {
        // Captures the first quoted value of attr inside an <element ...> start tag; the element
        // name must be followed by a space. For example, Attr(reply, "NewOrder", "id") on
        // <NewOrder id="17"/> gives "17". It returns an empty string when nothing matches.
        const QRegularExpression re(QStringLiteral("<%1 [^>]*%2=\"([^\"]*)\"").arg(element, attr));
        return re.match(QString::fromLatin1(reply)).captured(1);
    }
    // Success is exactly this text; any other code or spelling counts as failure.
    static bool Ok(const QByteArray& reply) { return reply.contains("<ReturnValue code=\"0\"/>"); }

    // Opens an order for the given print names, sent as print_name1, print_name2 and so on,
    // together with fixed demo fields. It returns the new order id, or 0 when the reply is not Ok,
    // which tests use to check refusals.
    int BeginOrder(const QStringList& names, const QString& password = "demo")
    {
        QList<std::pair<QString, QString>> f = {{"command", "BeginNewOrder"}, {"zvver", kVersion},
                                                 {"login", "demo"},          {"password", password},
                                                 {"remarks", "Proszę o matowe"}, {"price", "12.40"},
                                                 {"lab_id", "3"},            {"payment_id", "3"},
                                                 {"payment_extengine", "przelewy24"}, {"correctcolors", "1"},
                                                 {"sendfacture", "0"},       {"order_id", "0"}, {"partner_id", "0"}};
        for (int i = 0; i < names.size(); ++i)
            f.append({QStringLiteral("print_name%1").arg(i + 1), names[i]});
        const QByteArray reply = Post(f, {}, true);
        return Ok(reply) ? Attr(reply, "NewOrder", "id").toInt() : 0;
    }
    QByteArray SendFile(int order, const QString& name, const QString& path, int part = 0, int parts = 0,
                        const QString& zvver = kVersion)
    {
        QList<std::pair<QString, QString>> f = {{"command", "SendOrderFile"}, {"zvver", zvver}, {"login", "demo"},
                                                 {"password", "demo"}, {"order_id", QString::number(order)},
                                                 {"filename", name}, {"partner_id", "0"}};
        // An empty path sends no file and asks the server to take the file over from the FTP root
        // instead.
        if (path.isEmpty())
            return Post(f + QList<std::pair<QString, QString>>{{"ftp_upload", "1"}});
        QList<std::pair<QString, QString>> tail;
        // The part fields are added only when parts is non-zero. They go after the file field, so
        // the field order of the request is fixed.
        if (parts)
            tail = {{"part_index", QString::number(part)}, {"nb_parts", QString::number(parts)}};
        THttpClient client;
        for (const auto& [n, v] : f)
            client.AddParam(n, v);
        client.AddParam("orderfile", path, true);
        for (const auto& [n, v] : tail)
            client.AddParam(n, v);
        if (!client.Open(m_server.BaseAddress() + "zv.php") || !client.Send())
            return "<no reply>";
        QByteArray text;
        client.ReadReply(text);
        return text;
    }
    // Returns the filestat value for a file of an order, or "<failed>" when the command is not Ok.
    QString Status(int order, const QString& name)
    {
        const QByteArray reply = Post({{"command", "GetFileStatus"}, {"zvver", kVersion}, {"id", QString::number(order)},
                                       {"name", name}, {"partner_id", "0"}});
        return Ok(reply) ? Attr(reply, "filestat", "value") : QStringLiteral("<failed>");
    }
    QString WriteFile(const QString& name, const QByteArray& bytes)
    {
        // The file is written at the top level of the temporary folder, next to data and store.
        const QString path = m_dir.filePath(name);
        QFile file(path);
        file.open(QIODevice::WriteOnly);
        file.write(bytes);
        return path;
    }
    QByteArray Stored(int order, const QString& name)
    {
        // Reads what the server stored for a file of an order under store/orders/<order>/files, or
        // "<missing>" when there is none.
        QFile file(m_dir.filePath(QStringLiteral("store/orders/%1/files/%2").arg(order).arg(name)));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
    }
    static QByteArray Pattern(int size)
    {
        // Bytes from i*7 plus one for every kilobyte before them, so neighbouring kilobytes differ
        // and a misplaced chunk changes the content. For example, byte 1024 is (7168+1)&0xff = 1,
        // where byte 0 is 0.
        QByteArray b(size, '\0');
        for (int i = 0; i < size; ++i)
            b[i] = char((i * 7 + i / 1024) & 0xff);
        return b;
    }

    QTemporaryDir m_dir;
    LabServerProcess m_server;
};

} // namespace zv::test
