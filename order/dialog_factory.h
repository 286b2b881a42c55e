#pragma once

// The interfaces are complete here: whoever implements the factory needs them.
#include "order/dispatch.h"
#include "order/doc_seams.h"
#include "order/sending_order_dlg.h"

#include <memory>

namespace zv {

// Makes every dialog that the document and the dispatch open. The window
// side sets one at start; tests set their own. A factory that returns null
// (or no factory at all) means the dialog counts as closed without a choice.
class IDialogFactory {
public:
    virtual ~IDialogFactory() = default;
    virtual std::unique_ptr<ILoginDialog> MakeLogin() = 0;
    virtual std::unique_ptr<ISelectLabDialog> MakeSelectLab() = 0;
    virtual std::unique_ptr<IAdvertisementDialog> MakeAdvertisement() = 0;
    virtual std::unique_ptr<IOrderWizard> MakeOrderWizard() = 0;
    virtual std::unique_ptr<IPaymentBrowser> MakePaymentBrowser() = 0;
    // The sending progress window, shown without blocking.
    virtual std::unique_ptr<ISendingOrderDlg> MakeSendingProgress() = 0;
};

// The process's factory (not owned); null until set.
void SetDialogFactory(IDialogFactory *factory);
IDialogFactory *DialogFactory();

} // namespace zv
