/*
 * Keeps one unowned factory pointer that SetDialogFactory replaces and DialogFactory returns.
 */
#include "order/dialog_factory.h"

namespace zv {

namespace {

IDialogFactory *g_factory = nullptr;

} // namespace

void SetDialogFactory(IDialogFactory *factory)
{
    g_factory = factory;
}

IDialogFactory *DialogFactory()
{
    return g_factory;
}

} // namespace zv
