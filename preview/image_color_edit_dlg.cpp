/*
 * Dialog for the colour edits of one photo. Two previews each load the photo's file afresh and
 * take on its colours and red-eye marks: one stays as a reference, the other follows the sliders.
 * Five scroll bars map their positions through the level, brightness and contrast conversions onto
 * the after picture only, which is re-rendered on every step. The window's placement is restored
 * on the first show and saved when the dialog is destroyed, but only if it was ever shown.
 */
#include "preview/image_color_edit_dlg.h"

#include "base/settings.h"
#include "base/string_table.h"
#include "imaging/color_mapping.h"
#include "preview/image_preview.h"
#include "preview/preview_strings.h"
#include "preview/thumb_preview_data_ex.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPushButton>
#include <QScrollBar>
#include <QVBoxLayout>

namespace zv {

namespace {

// The order of the sliders everywhere in the dialog: index i matches the names, icons and m_bars
// entries built in the constructor.
constexpr TImageColorEditDlg::Slider kSliders[] = {TImageColorEditDlg::kCyanRed, TImageColorEditDlg::kMagentaGreen,
                                                   TImageColorEditDlg::kYellowBlue, TImageColorEditDlg::kBrightness,
                                                   TImageColorEditDlg::kContrast};

int IndexOf(TImageColorEditDlg::Slider slider)
{
    // An id not in kSliders falls back to index 0, the cyan-red bar.
    for (int i = 0; i < 5; ++i)
        if (kSliders[i] == slider)
            return i;
    return 0;
}

// The small picture beside a slider: the two ends of what it changes.
QPixmap SliderIcon(QColor from, QColor to)
{
    QPixmap pixmap(20, 14);
    QPainter p(&pixmap);
    QLinearGradient g(0, 0, 20, 0);
    g.setColorAt(0, from);
    g.setColorAt(1, to);
    p.fillRect(pixmap.rect(), g);
    p.setPen(Qt::darkGray);
    p.drawRect(pixmap.rect().adjusted(0, 0, -1, -1));
    return pixmap;
}

// Turns the photo's stored value into the nearest bar position; used once, to place the bars
// without applying anything.
int PositionOf(const TThumbPreviewDataEx &photo, TImageColorEditDlg::Slider slider)
{
    switch (slider) {
    case TImageColorEditDlg::kCyanRed: return PositionFromLevel(photo.GetCyanRed());
    case TImageColorEditDlg::kMagentaGreen: return PositionFromLevel(photo.GetMagentaGreen());
    case TImageColorEditDlg::kYellowBlue: return PositionFromLevel(photo.GetYellowBlue());
    case TImageColorEditDlg::kBrightness: return PositionFromBrightness(photo.GetBrightness());
    case TImageColorEditDlg::kContrast: return PositionFromContrast(photo.GetContrast());
    }
    return 0;
}

// Shows the photo with its current look: colours and red-eye marks.
void CopyLook(const TThumbPreviewDataEx &from, TThumbPreviewDataEx &to)
{
    to.SetCyanRed(from.GetCyanRed());
    to.SetMagentaGreen(from.GetMagentaGreen());
    to.SetYellowBlue(from.GetYellowBlue());
    to.SetBrightness(from.GetBrightness());
    to.SetContrast(from.GetContrast());
    // The marks are added one by one through AddRedEyeRect, the same way the preview photo would
    // get any other mark.
    for (int i = 0; i < from.GetRedEyeCount(); ++i) {
        const TRect r = from.GetRedEyeRect(i);
        to.AddRedEyeRect(r.left, r.top, r.right, r.bottom);
    }
    // Both pictures are rendered unturned, whatever turn the photo has.
    to.Rotation = 0;
    // Rendered only after every value is set, so the first picture already shows the full look.
    to.RenderPreview();
}

} // namespace

TImageColorEditDlg::TImageColorEditDlg(TThumbPreviewDataEx *photo, QWidget *parent, Settings *settings)
    : QDialog(parent), m_settings(settings)
{
    setObjectName(QStringLiteral("2013"));
    setWindowTitle(LoadString(kStrColorEditTitle));
    setSizeGripEnabled(true);

    // Builds one framed preview and hands the preview back through out. The two calls below fill
    // m_before and m_after before anything else uses them.
    auto makePreview = [&](int groupId, int previewId, TImagePreview **out) {
        auto *group = new QGroupBox(LoadString(groupId), this);
        group->setObjectName(QString::number(groupId));
        auto *preview = new TImagePreview(group);
        preview->setObjectName(QString::number(previewId));
        preview->setAccessibleName(LoadString(groupId));
        preview->SetMargins(2);
        preview->SetShowInfo(false);
        // The pictures are decoded once at about the dialog's size: a slider
        // step then re-renders a picture of a few hundred thousand pixels.
        preview->SetSourceBox(QSize(800, 600));
        preview->setMinimumSize(320, 240);
        auto *layout = new QVBoxLayout(group);
        layout->setContentsMargins(4, 4, 4, 4);
        layout->addWidget(preview);
        *out = preview;
        return group;
    };
    QGroupBox *before = makePreview(kStrBeforeChanges, 2051, &m_before);
    QGroupBox *after = makePreview(kStrAfterChanges, 2052, &m_after);

    const int names[] = {kStrCyanRed, kStrMagentaGreen, kStrYellowBlue, kStrBrightness, kStrContrast};
    const QPixmap icons[] = {SliderIcon(Qt::cyan, Qt::red), SliderIcon(Qt::magenta, Qt::green),
                             SliderIcon(Qt::yellow, Qt::blue), SliderIcon(Qt::black, Qt::white),
                             SliderIcon(QColor(128, 128, 128), QColor(255, 255, 255))};
    auto *sliders = new QGridLayout;
    for (int i = 0; i < 5; ++i) {
        // Two groups of icon, bar and reset button. The three colour sliders go in columns 0-2,
        // rows 0-2. Brightness and contrast go in columns 3-5, rows 0-1; for example, i = 4
        // (contrast) lands in row 1 with its widgets in columns 3, 4 and 5.
        const int column = i < 3 ? 0 : 3;
        const int row = i < 3 ? i : i - 3;
        auto *icon = new QLabel(this);
        icon->setPixmap(icons[i]);
        icon->setAccessibleName(LoadString(names[i]));
        icon->setToolTip(LoadString(names[i]));
        auto *bar = new QScrollBar(Qt::Horizontal, this);
        bar->setObjectName(QString::number(kSliders[i]));
        bar->setAccessibleName(LoadString(names[i]));
        bar->setRange(kColorSliderMin, kColorSliderMax);
        bar->setSingleStep(1);
        bar->setPageStep(1);
        bar->setMinimumWidth(160);
        auto *reset = new QPushButton(LoadString(kStrReset), this);
        reset->setObjectName(QString::number(kSliders[i] + 1));
        reset->setAccessibleName(LoadString(kStrReset) + QLatin1Char(' ') + LoadString(names[i]));
        reset->setAutoDefault(false);
        sliders->addWidget(icon, row, column);
        sliders->addWidget(bar, row, column + 1);
        sliders->addWidget(reset, row, column + 2);
        m_bars[i] = bar;
        const Slider id = kSliders[i];
        // id is captured by value, so each bar and each reset button acts on its own slider.
        connect(bar, &QScrollBar::valueChanged, this, [this, id](int position) { ApplyPosition(id, position); });
        connect(reset, &QPushButton::clicked, this, [this, id] { Reset(id); });
    }
    // Columns 1 and 4 hold the bars, so extra width goes to them. Column 3 is the second group's
    // icon column and keeps a gap after the first group's buttons.
    sliders->setColumnStretch(1, 1);
    sliders->setColumnStretch(4, 1);
    sliders->setColumnMinimumWidth(3, 24);

    auto *buttons = new QDialogButtonBox(this);
    QPushButton *ok = buttons->addButton(LoadString(kStrConfirm), QDialogButtonBox::AcceptRole);
    QPushButton *cancel = buttons->addButton(LoadString(kStrCancel), QDialogButtonBox::RejectRole);
    ok->setObjectName(QStringLiteral("1"));
    cancel->setObjectName(QStringLiteral("2"));
    ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *pictures = new QHBoxLayout;
    pictures->addWidget(before);
    pictures->addWidget(after);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(pictures, 1);
    layout->addLayout(sliders);
    layout->addWidget(buttons);
    resize(900, 620);

    // Without a photo the previews stay empty and the bars keep their initial values;
    // ApplyPosition then does nothing, because the after picture is null.
    if (photo) {
        // A fresh item with the photo's path and name, so the previews load the file themselves.
        // The dialog's edits change only the after preview's photo, never photo.
        TThumbData source(photo->WorkPath);
        source.DisplayName = photo->DisplayName;
        for (TImagePreview *preview : {m_before, m_after}) {
            preview->SetPhoto(&source, false);
            // SetPhoto may leave the preview without a photo; then there is nothing to copy the
            // look onto.
            if (preview->Photo())
                CopyLook(*photo, *preview->Photo());
        }
        // Positions only: the photo's exact values stay until a slider moves.
        for (int i = 0; i < 5; ++i) {
            // Blocked so that valueChanged does not reach ApplyPosition, which would overwrite the
            // exact values with those of the rounded positions.
            const QSignalBlocker block(m_bars[i]);
            m_bars[i]->setValue(PositionOf(*photo, kSliders[i]));
        }
    }
}

TImageColorEditDlg::~TImageColorEditDlg()
{
    // m_placed is only set by showEvent, so a dialog never shown does not overwrite the saved
    // placement.
    if (m_settings && m_placed) {
        WindowGeometry g;
        // normalGeometry is used so that a maximized or minimized window saves its restored size;
        // when it is invalid, the current geometry is saved instead.
        g.normal = normalGeometry().isValid() ? normalGeometry() : geometry();
        g.maximized = isMaximized();
        g.minimized = isMinimized();
        m_settings->SetWindowState(PlacementName::ImageColorEditDlg, WindowPlacement::FromGeometry(g));
    }
}

void TImageColorEditDlg::showEvent(QShowEvent *event)
{
    // Only the first show restores the saved placement. Later shows keep wherever the user left
    // the window.
    if (!m_placed) {
        m_placed = true;
        if (m_settings) {
            if (const auto placement = m_settings->WindowState(PlacementName::ImageColorEditDlg)) {
                const WindowGeometry g = placement->ToGeometry();
                setGeometry(g.normal);
                if (g.maximized)
                    setWindowState(windowState() | Qt::WindowMaximized);
            }
        }
    }
    QDialog::showEvent(event);
}

TThumbPreviewDataEx *TImageColorEditDlg::BeforePhoto() const
{
    return m_before->Photo();
}

TThumbPreviewDataEx *TImageColorEditDlg::AfterPhoto() const
{
    return m_after->Photo();
}

QScrollBar *TImageColorEditDlg::SliderBar(Slider slider) const
{
    return m_bars[IndexOf(slider)];
}

int TImageColorEditDlg::Position(Slider slider) const
{
    return SliderBar(slider)->value();
}

// Applies to the after picture only and re-renders it, so the before picture stays as the
// reference.
void TImageColorEditDlg::ApplyPosition(Slider slider, int position)
{
    TThumbPreviewDataEx *photo = AfterPhoto();
    if (!photo)
        return;
    switch (slider) {
    case kCyanRed: photo->SetCyanRed(LevelFromPosition(position)); break;
    case kMagentaGreen: photo->SetMagentaGreen(LevelFromPosition(position)); break;
    case kYellowBlue: photo->SetYellowBlue(LevelFromPosition(position)); break;
    case kBrightness: photo->SetBrightness(BrightnessFromPosition(position)); break;
    case kContrast: photo->SetContrast(ContrastFromPosition(position)); break;
    }
    m_after->RefreshPhoto();
}

void TImageColorEditDlg::Reset(Slider slider)
{
    QScrollBar *bar = SliderBar(slider);
    {
        // The bar is moved silently and the value applied directly below. The change then takes
        // effect exactly once, even when the bar was already at 0 and would emit no valueChanged.
        const QSignalBlocker block(bar);
        bar->setValue(0);
    }
    ApplyPosition(slider, 0);
}

} // namespace zv
