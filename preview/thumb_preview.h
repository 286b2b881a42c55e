#pragma once

#include "photos/photo_editor.h"
#include "preview/image_preview.h"
#include "ui_logic/crop_frame.h"

#include <QMap>
#include <QPoint>
#include <QSize>

#include <memory>
#include <optional>

namespace zv {

class Settings;
class TPriceList;

// The preview with its tools: the crop frame fitted per ordered format and
// the red-eye marker. Edits of the shown photo (shared with the order's item
// when SetPhoto shares) are made by the editor, which tells the order's
// views. Carries out the main view's preview commands (see
// preview_commands.h).
class TThumbPreview : public TImagePreview {
    Q_OBJECT
public:
    enum ToolMode { kToolNone = 0, kToolCrop = 1, kToolRedEye = 2 };

    explicit TThumbPreview(QWidget *parent = nullptr);
    ~TThumbPreview() override;

    // Formats (sizes and names) by price-list index; not owned.
    void SetPriceList(const TPriceList *list);
    // Where the colour dialog keeps its placement; not owned, may be null.
    void SetSettings(Settings *settings) { m_settings = settings; }
    // Keeps the placement in the user's own settings (the program's case).
    void KeepPlacementInUserSettings();
    void SetColorEditAllowed(bool allowed) { m_colorEditAllowed = allowed; }
    // Who makes the edits (not owned): the document for the order's photos;
    // by default they are made on the photo and nobody is told.
    void SetEditor(IPhotoEditor *editor) { m_editor = editor ? editor : &PlainPhotoEditor(); }

    // Keeps zoom, fit and the tool (as long as the new photo can use it),
    // shows the crop frame again for the current format.
    bool SetPhoto(TThumbData *item, bool share) override;
    // A zoom other than fit leaves the tools.
    void SetZoom(float zoom) override;

    // Shows the frame of format (crop mode only): the customer's crop, or
    // the photo's default crop, shown but not stored. forceDefault stores
    // the default in the orientation landscape chooses as the customer's.
    void ShowCropFrame(int format, bool forceDefault, bool landscape);
    void SetRedEyeMode(bool on);
    // Crop mode as the crop command enters it: fitted, in format (or, for -1
    // or a format the photo is not ordered in, the first ordered format that
    // has a size).
    void StartCrop(int format = -1);

    int GetToolMode() const { return m_toolMode; }
    int GetCropFormat() const { return m_cropFormat; }
    QSize GetFrameSize() const { return m_frame; }
    TRect GetRedEyeBox() const { return m_redEyeBox; }
    // The crop of the current format in picture pixels: the customer's or
    // the default (empty without a format).
    TRect GetCropRect() const;
    // Where the tracker and the labels are on screen (crop mode).
    QRect TrackerRect() const;
    // Label rectangles: format * 65536 + 1 for a format, 2 portrait, 3 landscape.
    QMap<int, QRect> LabelMap() const;
    // 1 good, 2 medium, 3 poor for the current crop; 0 without one.
    int CropQuality() const;
    bool IsOrdered() const;

    // The main view's commands: true when the id is one of the preview's.
    bool HandleCommand(int id);
    bool IsCommandEnabled(int id) const;
    bool IsCommandChecked(int id) const;

signals:
    // Crop, red-eye or colour edits of the shown photo were made (a drag
    // once, when it ends): the commands' state may change.
    void editsChanged();

protected:
    int TopReserve() const override;
    void PaintOverlay(QPainter &painter, const TViewTransform &t) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    struct Label {
        int key;
        QRect rect;
        QString text;
    };
    QList<Label> LayoutLabels() const;
    // ShowCropFrame without the mode check and repaint (painting uses it).
    void ApplyCropFrame(int format, bool forceDefault, bool landscape);
    bool FormatSize(int format, int *width, int *height) const;
    bool HasCroppableFormat() const;
    int FirstFormat() const;
    void SetCropRect(const TRect &r);
    void PaintCrop(QPainter &painter, const TViewTransform &t, const TRect &crop, int opacity, bool tracker);
    void EditColors();
    void UpdateCursor(QPoint pos);
    void UpdateAccessibleText();
    QPointF PictureDelta(QPointF screenDelta) const;
    void KeyCrop(int key, bool resize, int step);

    const TPriceList *m_priceList = nullptr;
    IPhotoEditor *m_editor = &PlainPhotoEditor();
    Settings *m_settings = nullptr;
    std::unique_ptr<Settings> m_userSettings;
    bool m_colorEditAllowed = true;
    int m_toolMode = kToolNone;
    int m_cropFormat = -1;
    QSize m_frame;
    bool m_showCropIdle = true;
    TRect m_redEyeBox;

    TCropHit m_dragPart = TCropHit::None;
    TRect m_dragStartRect;
    QPointF m_dragStartPicture;
    bool m_dragChanged = false;
    bool m_panning = false;
    QPoint m_lastPos;
};

} // namespace zv
