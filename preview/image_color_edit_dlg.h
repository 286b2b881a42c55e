#pragma once

#include <QDialog>

class QScrollBar;

namespace zv {

class Settings;
class TImagePreview;
class TThumbPreviewDataEx;

// The colour edit dialog: the photo before and after, five sliders for
// colour balance, brightness and contrast, each with a reset button. The
// sliders change only the "after" picture; whoever opened the dialog copies
// AfterPhoto()'s values into the photo on Accepted. Controls carry their
// identifiers as object names ("2054" ... "2063", "2051", "2052").
class TImageColorEditDlg final : public QDialog {
    Q_OBJECT
public:
    enum Slider { kCyanRed = 2054, kMagentaGreen = 2056, kYellowBlue = 2058, kBrightness = 2060, kContrast = 2062 };

    // photo is read only here; settings (may be null) keep the placement.
    TImageColorEditDlg(TThumbPreviewDataEx *photo, QWidget *parent = nullptr, Settings *settings = nullptr);
    ~TImageColorEditDlg() override;

    TThumbPreviewDataEx *BeforePhoto() const;
    TThumbPreviewDataEx *AfterPhoto() const;
    TImagePreview *AfterPreview() const { return m_after; }
    QScrollBar *SliderBar(Slider slider) const;
    int Position(Slider slider) const;
    // What the slider's position means on the "after" photo; re-renders it.
    void ApplyPosition(Slider slider, int position);
    void Reset(Slider slider);

protected:
    void showEvent(QShowEvent *event) override;

private:
    QScrollBar *m_bars[5] = {};
    TImagePreview *m_before = nullptr;
    TImagePreview *m_after = nullptr;
    Settings *m_settings = nullptr;
    bool m_placed = false;
};

} // namespace zv
