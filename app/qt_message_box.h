#pragma once

#include "base/message_box.h"

#include <QString>

namespace zv {

// The text as the box shows it. A text laid out with leading tabs (the
// laboratory's "sent" message, made for a fixed-width box) is shown line by
// line as written, each whole and left-aligned: rich text, lines kept.
QString MessageBoxText(const QString& text, Qt::TextFormat* format);

// The production message-box seam: modal QMessageBox without a visible owner.
class TQtMessageBox final : public IMessageBox {
public:
    MsgResult Show(const QString& text, const QString& title, MsgIcon icon, MsgButtons buttons) override;
};

} // namespace zv
