#pragma once

#include <QDialog>

namespace zv {

// The notice shown, without blocking, while something is fetched at start:
// a small centred window without a title bar holding one text ("Trwa
// uaktualnianie programu. Proszę czekać..." unless another is given).
class TUpdateInfoDlg final : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateInfoDlg(const QString& text = QString(), QWidget* parent = nullptr);

    // Shows the notice centred and lets it paint before the caller blocks.
    void ShowNow();
};

} // namespace zv
