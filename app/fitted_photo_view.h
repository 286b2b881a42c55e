#pragma once

#include <QWidget>

#include <memory>

namespace zv {

class TThumbData;

// A photo drawn fitted and centred, without tools: the preview area's
// stand-in while the full preview is not part of the window.
class TFittedPhotoView final : public QWidget {
    Q_OBJECT
public:
    explicit TFittedPhotoView(QWidget* parent = nullptr);
    ~TFittedPhotoView() override;

    // photo (not owned, may be null) is what the user previews; the picture
    // drawn is read from its file.
    void SetPhoto(TThumbData* photo);
    TThumbData* Photo() const { return m_photo; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    TThumbData* m_photo = nullptr;
    std::unique_ptr<TThumbData> m_picture;
};

} // namespace zv
