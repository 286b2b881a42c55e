#include "app/fitted_photo_view.h"

#include "photos/thumb_data.h"

#include <QPainter>

namespace zv {

TFittedPhotoView::TFittedPhotoView(QWidget* parent)
    : QWidget(parent)
{
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, QColor(0x80, 0x80, 0x80));
    setPalette(palette);
}

TFittedPhotoView::~TFittedPhotoView() = default;

void TFittedPhotoView::SetPhoto(TThumbData* photo)
{
    if (photo == m_photo && (!photo || (m_picture && m_picture->WorkPath == photo->WorkPath)))
        return;
    m_photo = photo;
    m_picture.reset();
    if (photo) {
        // A picture of our own: the grids' items keep their thumbnails.
        m_picture = std::make_unique<TThumbData>(photo->WorkPath);
        m_picture->LoadImage(true);
        // Fitted once to a screen's worth; drawing fits it to the area.
        m_picture->FitImage(std::max(width(), 1600), std::max(height(), 1200));
    }
    update();
}

void TFittedPhotoView::paintEvent(QPaintEvent*)
{
    if (!m_picture)
        return;
    QPainter painter(this);
    m_picture->DrawImage(painter, 0, 0, width(), height());
}

} // namespace zv
