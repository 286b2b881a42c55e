/*
 * Shows pickup points in a list sorted by name, with the selected point's description below, and
 * writes the selected point's id into a string the caller owns. TWindowSelectLabDialog runs it
 * modally behind the ISelectLabDialog interface. The dialog holds the caller's vector by reference
 * and list items carry indexes into it, so the vector must outlive the dialog.
 */
#include "dialogs/select_lab_dlg.h"

#include <QHBoxLayout>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace zv {

TSelectLabDlg::TSelectLabDlg(const std::vector<_LabInfo>& labs, QString& chosenId, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_labs(labs),
      m_chosenId(chosenId)
{
    setObjectName(QStringLiteral("TSelectLabDlg"));
    setWindowTitle(QStringLiteral("Wybierz sposób odbioru"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("labList"));
    m_description = new QPlainTextEdit(this);
    m_description->setObjectName(QStringLiteral("labDescription"));
    m_description->setReadOnly(true);
    auto* choose = new QPushButton(QStringLiteral("Wybierz"), this);
    choose->setObjectName(QStringLiteral("chooseButton"));
    choose->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(choose);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_list, 2);
    layout->addWidget(m_description, 1);
    layout->addLayout(buttons);
    resize(420, 360);

    for (size_t i = 0; i < m_labs.size(); ++i) {
        auto* item = new QListWidgetItem(m_labs[i].name);
        // The item stores its index into labs because sortItems reorders the rows, after which a
        // row number no longer matches the vector.
        item->setData(Qt::UserRole, int(i));
        m_list->addItem(item);
    }
    m_list->sortItems();
    // Connected after sorting and before the preselection, so setCurrentRow(0) already fills the
    // description and chosenId. With no labs, both stay untouched.
    connect(m_list, &QListWidget::currentRowChanged, this, &TSelectLabDlg::onSelectionChanged);
    connect(choose, &QPushButton::clicked, this, &QDialog::accept);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
}

void TSelectLabDlg::onSelectionChanged()
{
    const QListWidgetItem* item = m_list->currentItem();
    if (!item)
        return;
    const int index = item->data(Qt::UserRole).toInt();
    // An index outside the vector leaves the description and chosenId unchanged.
    if (index < 0 || size_t(index) >= m_labs.size())
        return;
    m_description->setPlainText(m_labs[size_t(index)].description);
    // chosenId is rewritten on every selection change, not on accept, so after Escape it holds the
    // last selected id. Only Run's result tells the two endings apart.
    m_chosenId = QString::number(m_labs[size_t(index)].id);
}

bool TWindowSelectLabDialog::Run(const std::vector<_LabInfo>& labs, QString& chosenId)
{
    TSelectLabDlg dialog(labs, chosenId, m_parent);
    // True only when the dialog is accepted through Wybierz. The dialog lives on the stack while
    // exec runs.
    return dialog.exec() == QDialog::Accepted;
}

} // namespace zv
