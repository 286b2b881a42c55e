#include "app/zelvio_doc_template.h"

#include "app/main_frame.h"
#include "app/startup_update_checks.h"
#include "dialogs/window_dialog_factory.h"
#include "net/server_address.h"
#include "order/zelvio_doc.h"

#include <QCoreApplication>
#include <QDebug>

namespace zv {

TZelvioDocTemplate::TZelvioDocTemplate(const QString& firstFolder)
    : m_firstFolder(firstFolder)
    , m_dialogFactory(std::make_unique<TWindowDialogFactory>())
{
}

TZelvioDocTemplate::~TZelvioDocTemplate()
{
    m_serverWait.reset();
    m_frame.reset();
    m_doc.reset();
    if (DialogFactory() == m_dialogFactory.get())
        SetDialogFactory(nullptr);
}

bool TZelvioDocTemplate::OpenNewDocument()
{
    qInfo("start-up: the order document opens");
    m_doc = std::make_unique<TZelvioDoc>();
    m_frame = std::make_unique<TMainFrame>(m_doc.get());

    // The document and the dispatch open their dialogs through the factory;
    // the start of work's ones open before the main window is shown.
    SetDialogFactory(m_dialogFactory.get());

    // A server found silent (by the start-up probe, or by a command of the
    // start of work that heard nothing for too long) is not asked again in
    // this run: each command would wait for the transfer limits. The start
    // of work goes on as without a server (the customer was told), and so
    // does the rest of the run; a new start asks again.
    // With the laboratory's data kept from before, the customer orders on
    // them, and the send queue asks the server again until it answers.
    const QString address = ServerBaseAddress();
    m_doc->SetStartOffline(!LastServerProbe().reachable, LastServerProbe().address);
    if (!LastServerProbe().reachable)
        SetServerBaseAddressForTesting(QString());
    bool opened = false;
    {
        TServerWaitScope wait;
        opened = m_doc->OnNewDocument();
    }
    if (!LastServerProbe().reachable)
        SetServerBaseAddressForTesting(m_doc->Offline() ? address : QString());
    if (!opened) {
        m_frame.reset();
        m_doc.reset();
        return false;
    }
    m_serverWait = std::make_unique<TServerWaitScope>(TServerWaitScope::Kind::Painting);
    m_dialogFactory->SetParent(m_frame.get());
    m_frame->InitialUpdate(TMainFrame::ReadViewStart());
    m_frame->OpenFirstFolder(m_firstFolder);
    // "Open with" while the program runs: the launcher hands the later start's
    // arguments over. Connected by name, as the launcher's classes are not ours.
    if (QObject* app = QCoreApplication::instance();
        app && app->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(kSecondInstanceSignal + 1)) >= 0)
        QObject::connect(app, kSecondInstanceSignal, m_frame.get(), SLOT(OpenRequested(QStringList,QString)));
    m_frame->UpdateTitle(m_doc->Login());
    return true;
}

QWidget* TZelvioDocTemplate::MainWindow() const
{
    return m_frame.get();
}

} // namespace zv
