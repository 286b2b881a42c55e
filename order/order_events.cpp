/*
 * Answers by asking Qt whether the photo-removal signal has any connection.
 */
#include "order/order_events.h"

#include <QMetaMethod>

namespace zv {

bool TOrderEvents::HasOrderView() const
{
    return isSignalConnected(QMetaMethod::fromSignal(&TOrderEvents::photoAboutToBeRemoved));
}

} // namespace zv
