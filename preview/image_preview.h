#pragma once

#include "preview/preview_decoder.h"
#include "preview/thumb_preview_data_ex.h"
#include "ui_logic/view_transform.h"

#include <QColor>
#include <QImage>
#include <QWidget>

#include <memory>

class QPainter;

namespace zv {

class TThumbData;

// Background of previews and grids: a 60-degree linear gradient over rect
// from colour x 1.4 to colour x 0.6 (each channel truncated, low 8 bits
// kept) at the given opacity.
void FillPreviewGradient(QPainter &painter, const QRect &rect, QColor colour, int opacity);

// The labels and information boxes: black bold 11-pixel text on fill,
// outlined near black; the size of a box for text with its padding.
QFont PreviewLabelFont();
void PaintLabelBox(QPainter &painter, const QRect &box, const QString &text, QColor fill);
QSize LabelBoxSize(const QString &text);

// A window that shows one photo on the gradient background, fitted or
// zoomed, panned and turned, with an information line below it.
class TImagePreview : public QWidget {
    Q_OBJECT
public:
    explicit TImagePreview(QWidget *parent = nullptr);
    ~TImagePreview() override;

    // Shows item: with share a copy that shares item's edits (edits made here
    // are the item's), else a new item from its WorkPath. The previous photo
    // goes. False when item is null (the preview then shows nothing).
    virtual bool SetPhoto(TThumbData *item, bool share);
    TThumbPreviewDataEx *Photo() const { return m_photo.get(); }
    // The item given to SetPhoto (not owned; null when none is shown).
    TThumbData *SourceItem() const { return m_sourceItem; }
    // The photo has pixels to show, or they are being decoded.
    bool HasPicture() const { return m_photo && (m_photo->HasPicture() || m_photo->Pending()); }
    // The pixels are shown (none are being decoded for the photo or its zoom).
    bool PictureShown() const;
    // Pictures are decoded on workers, so that the window never waits for
    // a large file: the photo shows when its screen-sized decode is ready,
    // and a zoom beyond it shows the reduced copy scaled until the larger
    // one is decoded. Off: SetPhoto and zooms decode at once.
    void SetDecodeOnWorker(bool on) { m_decodeOnWorker = on; }

    // Drawn width per picture width when fitting, else the zoom.
    float GetZoom() const;
    // |zoom| below 0.0001 fits the picture (and centres the pan); any other
    // value stops fitting and becomes the zoom (held at most 64).
    virtual void SetZoom(float zoom);
    // Adds screen-pixel motion to the pan.
    void Pan(int dx, int dy);
    // Turns the display clockwise by step quarter turns.
    void RotateImage(int step);
    // Re-applies the photo's edits to the display after a setter.
    void RefreshPhoto();

    void SetMargins(int margin);
    void SetShowInfo(bool show);
    // What the preview says in its middle while it shows no photo.
    void SetEmptyText(const QString &text);
    QString EmptyText() const { return m_emptyText; }
    // Size the picture is decoded at; by default the screen's (on a worker,
    // the picture's as shown).
    void SetSourceBox(QSize box) { m_sourceBox = box; }

    // Where the picture is shown now (widget pixels) and how it maps.
    TViewTransform Transform() const;
    QRect PictureBox() const;

signals:
    // The pixels decoded on a worker arrived and are shown.
    void pictureDecoded();

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    // Height taken from the top of the picture box (label rows).
    virtual int TopReserve() const { return 0; }
    // Drawn over the picture, inside the widget.
    virtual void PaintOverlay(QPainter &painter, const TViewTransform &transform);
    QSize SourceBox() const;
    int Margin() const { return m_margin; }
    const QImage &ShadeImage(int opacity);

    std::unique_ptr<TThumbPreviewDataEx> m_photo;
    TThumbData *m_sourceItem = nullptr;
    QColor m_background{160, 160, 160};

private:
    QRect InfoArea(QStringList *texts, QList<QRect> *boxes) const;
    void PaintPicture(QPainter &painter, const TViewTransform &t);
    // The picture for the transform's scale; with the decode on a worker
    // the best there is now, and the larger copy asked for.
    const QImage &DisplayFor(const TViewTransform &t);
    // Puts newly decoded pixels in place and repaints.
    void PictureArrived();

    int m_margin = 20;
    bool m_showInfo = true;
    QSize m_sourceBox;
    QString m_emptyText;
    QImage m_backgroundCache;
    QImage m_shade220;
    QImage m_shade150;
    QImage m_scaledCache;
    uint64_t m_scaledGeneration = 0;
    bool m_decodeOnWorker = false;
    TPreviewDecoder *m_decoder = nullptr;       // the screen-sized picture
    TPreviewDecoder *m_detailDecoder = nullptr; // a larger one for a zoom
    double m_detailAsked = 0.0;                  // the scale m_detailDecoder works for
};

} // namespace zv
