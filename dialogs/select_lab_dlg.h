#pragma once

#include "order/doc_seams.h"

#include <QDialog>

#include <vector>

class QListWidget;
class QPlainTextEdit;

namespace zv {

// "Wybierz sposób odbioru": the pickup points sorted by name with the chosen
// one's description. The first is preselected; there is no close box, so it
// ends with "Wybierz" (or Escape, which chooses nothing).
class TSelectLabDlg final : public QDialog {
    Q_OBJECT
public:
    // labs and chosenId are the caller's; chosenId takes the chosen id ("%d").
    TSelectLabDlg(const std::vector<_LabInfo>& labs, QString& chosenId, QWidget* parent = nullptr);

private:
    void onSelectionChanged();

    const std::vector<_LabInfo>& m_labs;
    QString& m_chosenId;
    QListWidget* m_list = nullptr;
    QPlainTextEdit* m_description = nullptr;
};

class TWindowSelectLabDialog final : public ISelectLabDialog {
public:
    explicit TWindowSelectLabDialog(QWidget* parent = nullptr) : m_parent(parent) {}
    bool Run(const std::vector<_LabInfo>& labs, QString& chosenId) override;

private:
    QWidget* m_parent;
};

} // namespace zv
