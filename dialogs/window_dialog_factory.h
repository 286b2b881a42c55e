#pragma once

#include "order/dialog_factory.h"

class QWidget;

namespace zv {

// The dialogs of the real window.
class TWindowDialogFactory final : public IDialogFactory {
public:
    // parent (not owned, may be null) is the window the dialogs open over.
    explicit TWindowDialogFactory(QWidget* parent = nullptr) : m_parent(parent) {}

    void SetParent(QWidget* parent) { m_parent = parent; }

    std::unique_ptr<ILoginDialog> MakeLogin() override;
    std::unique_ptr<ISelectLabDialog> MakeSelectLab() override;
    std::unique_ptr<IAdvertisementDialog> MakeAdvertisement() override;
    std::unique_ptr<IOrderWizard> MakeOrderWizard() override;
    std::unique_ptr<IPaymentBrowser> MakePaymentBrowser() override;
    std::unique_ptr<ISendingOrderDlg> MakeSendingProgress() override;

private:
    QWidget* m_parent = nullptr;
};

} // namespace zv
