#pragma once

#include "photos/thumb_data.h"
#include "preview/preview_decoder.h"

#include <QImage>
#include <QSize>

#include <cstdint>
#include <memory>

namespace zv {

// The photo item a preview shows: a TThumbData with zoom and pan and its own
// display pictures. The picture is decoded once at a size that fits the
// screen and the edits are re-applied to that reduced copy, so an edit shows
// in milliseconds; a larger copy is decoded only when a zoom needs more
// pixels than the reduced copy has. Window thread only.
class TThumbPreviewDataEx final : public TThumbData {
public:
    explicit TThumbPreviewDataEx(const QString &path = QString());
    // Shares other's edits and order entries.
    explicit TThumbPreviewDataEx(const TThumbData &other);
    ~TThumbPreviewDataEx() override;

    // Reads WorkPath: size, file size, the pan at the centre, and the
    // pixels reduced to fit sourceBox, with the edits applied. False (and
    // no picture) when the file is missing or cannot be decoded.
    bool LoadPreview(QSize sourceBox);
    // LoadPreview in two steps, so that the decode can run on a worker:
    // OpenPreview reads the header alone (false: the file cannot be
    // shown); DecodeReduced, given the file and the edits as they are
    // (RenderRequest), makes the picture anywhere, and InstallReduced takes
    // it (rendered again should the edits or the turn have changed). Until
    // then the photo has no picture but is Pending.
    bool OpenPreview();
    struct TRenderRequest {
        QString Path;
        QSize Size; // the file's pixel size
        TRenderParams Params;
        uint64_t Edits = 0;
        int Rotation = 0;
    };
    TRenderRequest RenderRequest() const;
    static TPreviewPicture DecodeReduced(const TRenderRequest &request, QSize sourceBox);
    bool InstallReduced(TPreviewPicture picture);
    // Opened, its pixels still being decoded.
    bool Pending() const { return m_pending; }
    // While Pending: a small picture to show scaled until the decoded one
    // arrives (the grid's thumbnail, drawn as this photo would be).
    void ShowPlaceholder(const QImage &picture);
    // Re-applies the edits to the reduced copy (and to the full one when it
    // is kept); call after any edit setter.
    void RenderPreview();
    // Turns the display clockwise by step quarter turns (1, 2, 3).
    void Turn(int step);
    // The turned, edited picture; with needScale above what the reduced copy
    // holds, a larger one decoded (on first need) at least that large, at
    // most full size. Null without pixels.
    const QImage &Display(double needScale = 0.0);
    // Display without decoding: the best picture there is now.
    const QImage &Shown() const { return m_fullDisplay.isNull() ? m_display : m_fullDisplay; }
    // The zoom needs a larger copy than there is (Display would decode it);
    // DecodeDetail makes it on any thread, InstallDetail takes it.
    bool NeedsDetail(double needScale) const;
    static TPreviewPicture DecodeDetail(const TRenderRequest &request, double needScale);
    void InstallDetail(TPreviewPicture detail);
    // Screen pixels per picture pixel the reduced copy can show unscaled.
    double ReducedScale() const;
    bool HasPicture() const { return !m_display.isNull(); }
    // The shared edits changed since the last render (made anywhere: here,
    // in the order grid, by the restore command).
    bool EditsStale() const { return m_source && Edits && Edits->Generation != m_renderedEdits; }
    // Lets go of the full-size copy (fit mode needs only the reduced one).
    void DropFullSize();
    // Bumped whenever the displayed pixels change.
    uint64_t Generation() const { return m_generation; }

    uint32_t FileSize = 0;
    float Zoom = 1.0f;
    int32_t PanX = 0;
    int32_t PanY = 0;
    bool FitToWindow = true;

private:
    static QImage Render(const TImage &source, const TRenderParams &params, int rotation);
    // The picture's display as made by a worker, or rendered now when the
    // edits or the turn changed meanwhile.
    QImage DisplayOf(const TPreviewPicture &picture) const;

    std::unique_ptr<TImage> m_source;
    std::unique_ptr<TImage> m_fullSource;
    QImage m_display;
    QImage m_fullDisplay;
    uint64_t m_generation = 0;
    uint64_t m_renderedEdits = 0;
    double m_fullScale = 0.0; // of m_fullSource against Width
    bool m_pending = false;
};

} // namespace zv
