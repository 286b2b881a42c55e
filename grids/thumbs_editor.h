#pragma once

#include "grids/thumbs_ctrl.h"

#include <QStringList>

namespace zv {

// The order grid: the photos of the order. See thumbs_ctrl.h.
class TThumbsEditor : public TThumbsCtrl {
    Q_OBJECT
public:
    explicit TThumbsEditor(QWidget *parent = nullptr);

    // Shows the collection and selects again the photos whose WorkPath was
    // selected before.
    void SetItems(TThumbsArray *items, bool owns) override;

protected:
    void OnDoubleClick(int index) override;
    void SelectionMutated() override;

private:
    // The selected photos' paths as of the last selection change: the order
    // may have lost a photo (and its indexes moved) before SetItems comes.
    QStringList m_selectedPaths;
};

} // namespace zv
