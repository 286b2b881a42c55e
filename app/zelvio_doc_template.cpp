#include "app/zelvio_doc_template.h"

#include "app/main_frame.h"
#include "app/startup_update_checks.h"
#include "dialogs/ui/window_dialog_factory.h"
#include "net/server_address.h"
#include "order/zelvio_doc.h"

#include <QDebug>

namespace zv {

TZelvioDocTemplate::TZelvioDocTemplate() : m_dialogFactory(std::make_unique<TWindowDialogFactory>()) {}

TZelvioDocTemplate::~TZelvioDocTemplate()
{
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

    // A server the start-up probe found silent is not asked again now: its
    // commands would each wait for the transfer limits. The start of work
    // then goes on as without a server, and the address comes back after.
    const bool silentServer = !LastServerProbe().reachable;
    if (silentServer)
        SetServerBaseAddressForTesting(QString());
    const bool started = m_doc->OnNewDocument();
    if (silentServer)
        SetServerBaseAddressForTesting(LastServerProbe().address);
    if (!started) {
        m_frame.reset();
        m_doc.reset();
        return false;
    }
    m_dialogFactory->SetParent(m_frame.get());
    m_frame->InitialUpdate(TMainFrame::ReadViewStart());
    m_frame->UpdateTitle(m_doc->login);
    return true;
}

QWidget* TZelvioDocTemplate::MainWindow() const
{
    return m_frame.get();
}

} // namespace zv
