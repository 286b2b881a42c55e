/*
 * Order grid with order metrics. It remembers the selection by WorkPath so that SetItems can
 * select the same photos in a changed collection, and it asks for kPreview on a double click when
 * something is selected.
 */
#include "grids/thumbs_editor.h"

#include "photos/thumbs_array.h"

#include <QStringList>

namespace zv {

namespace {
constexpr int kPreview = 32787;
}

TThumbsEditor::TThumbsEditor(QWidget *parent) : TThumbsCtrl(parent)
{
    setObjectName(QStringLiteral("TThumbsEditor"));
    setAccessibleName(QStringLiteral("TThumbsEditor"));
    SetMetrics(OrderGridMetrics());
}

void TThumbsEditor::SetItems(TThumbsArray *items, bool owns)
{
    // Copied first, because the base SetItems clears the selection and SelectionMutated then
    // empties m_selectedPaths.
    const QStringList selected = m_selectedPaths;
    TThumbsCtrl::SetItems(items, owns);
    if (!Items())
        return;
    QList<int> indexes;
    for (const QString &path : selected)
        indexes.append(Items()->IndexOf(path));
    // Any index outside the new collection is skipped by SelectIndexes.
    SelectIndexes(indexes);
}

void TThumbsEditor::SelectionMutated()
{
    // Rebuilt after every selection change, including ones made by calls.
    m_selectedPaths.clear();
    for (const TThumbData *photo : SelectedPhotos())
        m_selectedPaths.append(photo->WorkPath);
}

void TThumbsEditor::OnDoubleClick(int)
{
    // The clicked index is ignored, so a double click on empty space also asks for a preview when
    // something is selected.
    if (HasSelection())
        emit commandRequested(kPreview);
}

} // namespace zv
