// Stand-ins for libqrb.so that let the launcher tests see what the launcher
// did: each writes what happened to "events.txt" beside itself.

#include "app/app_host.h"

#include <QApplication>
#include <QFile>
#include <QTimer>
#include <QWindowStateChangeEvent>
#include <QWidget>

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

void record(const QString& event)
{
    QFile file(ownFolder() + QStringLiteral("events.txt"));
    if (file.open(QIODevice::Append | QIODevice::Text))
        file.write((event + QLatin1Char('\n')).toUtf8());
}

class Recorder final : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
public slots:
    // The later start's folder, then its arguments, each between bars.
    void announced(const QStringList& arguments, const QString& workingFolder)
    {
        record(QStringLiteral("announced %1 |%2|").arg(workingFolder, arguments.join(QLatin1Char('|'))));
    }

protected:
    // The window's way from minimised and back, as a later start brings it.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::WindowStateChange) {
            auto* window = static_cast<QWidget*>(watched);
            const bool minimized = window->windowState() & Qt::WindowMinimized;
            const bool wasMinimized = static_cast<QWindowStateChangeEvent*>(event)->oldState() & Qt::WindowMinimized;
            if (minimized && !wasMinimized)
                record(QStringLiteral("window minimized"));
            else if (!minimized && wasMinimized)
                record(QStringLiteral("window restored"));
        }
        return QObject::eventFilter(watched, event);
    }
};

class FakeTemplate final : public zv::CDocTemplate {
public:
    explicit FakeTemplate(QObject* app)
    {
        // By name: the library cannot link against the launcher's classes.
        QObject::connect(app, zv::kSecondInstanceSignal, &m_recorder, SLOT(announced(QStringList,QString)));
    }

    bool OpenNewDocument() override
    {
        m_window = std::make_unique<QWidget>();
        m_window->setWindowTitle(QStringLiteral("fake"));
        m_window->installEventFilter(&m_recorder);
        if (qEnvironmentVariableIsSet("FAKE_QRB_MINIMIZE"))
            QTimer::singleShot(100, m_window.get(), &QWidget::showMinimized);
        record(QStringLiteral("started %1 %2").arg(QLatin1String(FAKE_VARIANT)).arg(getpid()));
        const int quitAfter = qEnvironmentVariableIntValue("FAKE_QRB_QUIT_AFTER_MS");
        if (quitAfter > 0)
            QTimer::singleShot(quitAfter, qApp, &QCoreApplication::quit);
        return true;
    }
    QWidget* MainWindow() const override { return m_window.get(); }

private:
    Recorder m_recorder; // the library's objects must die before it is unloaded
    std::unique_ptr<QWidget> m_window;
};

} // namespace

#ifndef FAKE_NO_EXPORT
extern "C" __attribute__((visibility("default"))) std::int32_t InitializeApp(zv::CAppHost* app,
                                                                           QString* newLibraryPath)
{
    record(QStringLiteral("init %1 %2").arg(QLatin1String(FAKE_VARIANT), QCoreApplication::arguments().join(' ')));
    // What the real library and Qt say while they start.
    qDebug("fake library: debug line");
    qInfo("fake library: information line");
#if defined(FAKE_RESULT_STOP)
    return 0;
#elif defined(FAKE_RESULT_UPDATE)
    *newLibraryPath = ownFolder() + QStringLiteral("downloaded-update.so");
    return -1;
#else
    app->AddDocTemplate(std::make_unique<FakeTemplate>(app->Application()));
    return 1;
#endif
}
#endif

#include "fake_qrb.moc"
