/*
 * Creates each dialog seam as its window implementation, passing the parent held at the time of
 * each call, so SetParent affects only later calls. Each call returns a new object owned by the
 * caller.
 */
#include "dialogs/window_dialog_factory.h"

#include "dialogs/login_dlg.h"
#include "dialogs/select_lab_dlg.h"
#include "dialogs/sending_order_dlg.h"
#include "dialogs/summary_sheet.h"
#include "dialogs/web_browser_dlg.h"
#include "order/dispatch.h"
#include "order/sending_progress.h"

namespace zv {

std::unique_ptr<ILoginDialog> TWindowDialogFactory::MakeLogin()
{
    return std::make_unique<TWindowLoginDialog>(m_parent);
}

std::unique_ptr<ISelectLabDialog> TWindowDialogFactory::MakeSelectLab()
{
    return std::make_unique<TWindowSelectLabDialog>(m_parent);
}

std::unique_ptr<IAdvertisementDialog> TWindowDialogFactory::MakeAdvertisement()
{
    return std::make_unique<TWindowAdvertisementDialog>(m_parent);
}

std::unique_ptr<IOrderWizard> TWindowDialogFactory::MakeOrderWizard()
{
    return std::make_unique<TOrderWizard>(m_parent);
}

std::unique_ptr<IPaymentBrowser> TWindowDialogFactory::MakePaymentBrowser()
{
    return std::make_unique<TWindowPaymentBrowser>(m_parent);
}

std::unique_ptr<ISendingOrderDlg> TWindowDialogFactory::MakeSendingProgress()
{
    // No parent is passed here, because the sending window picks its owner itself when it is
    // shown.
    return std::make_unique<TSendingOrderDlg>();
}

} // namespace zv
