#include "photos/face_finder.h"

#include "base/event_pump.h"
#include "imaging/faces/face_detector.h"
#include "imaging/image.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>
#include <QPainter>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zv {

namespace {

// The thumbnail loader's reduced decode for detection: an eighth of the
// picture, never below what the detector looks at.
constexpr int kDetectDivisor = 8;
constexpr int kMinDetectSide = 480;

} // namespace

QString ThumbKey(const QString &path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

QList<TRect> DetectFacesInFile(const QString &path)
{
    std::unique_ptr<TImage> image = TImage::FromFile(path);
    if (!image)
        return {};
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0)
        return {};
    const double divisor = std::min<double>(kDetectDivisor, double(std::max(w, h)) / kMinDetectSide);
    const int bw = std::max(1, int(w / std::max(1.0, divisor)));
    const int bh = std::max(1, int(h / std::max(1.0, divisor)));
    std::unique_ptr<TImage> small = image->Thumbnail(bw, bh);
    const TImage &drawn = small ? *small : *image;
    QImage picture(drawn.Width(), drawn.Height(), QImage::Format_RGB32);
    picture.fill(Qt::black);
    {
        QPainter painter(&picture);
        if (!drawn.Draw(painter, picture.rect(), ZV_INTERPOLATION_LOW_QUALITY))
            return {};
    }
    return FindFaces(picture, w, h);
}

TFaceFinder::TFaceFinder(QObject *parent) : QObject(parent) {}

TFaceFinder::~TFaceFinder()
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TFaceFinder::Request(const QString &path)
{
    if (path.isEmpty())
        return;
    {
        std::lock_guard lock(m_mutex);
        if (m_cache.contains(ThumbKey(path)) || m_jobs.end() != std::find(m_jobs.begin(), m_jobs.end(), path))
            return;
        m_jobs.push_back(path);
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
}

std::optional<QList<TRect>> TFaceFinder::Cached(const QString &path) const
{
    const QString key = ThumbKey(path);
    std::lock_guard lock(m_mutex);
    const auto it = m_cache.constFind(key);
    if (it == m_cache.cend())
        return std::nullopt;
    return *it;
}

bool TFaceFinder::IsIdle() const
{
    std::lock_guard lock(m_mutex);
    return m_jobs.empty() && !m_busy;
}

void TFaceFinder::WaitIdle()
{
    PumpEventsUntil([this] { return IsIdle(); });
}

void TFaceFinder::Run()
{
#ifdef __linux__
    // Below the window thread, like the thumbnail loader.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5);
#endif
    for (;;) {
        QString path;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            path = m_jobs.front();
            m_jobs.pop_front();
            m_busy = true;
        }
        const QString key = ThumbKey(path);
        QList<TRect> faces = DetectFacesInFile(path);
        {
            std::lock_guard lock(m_mutex);
            m_cache.insert(key, std::move(faces));
            m_busy = false;
        }
        QMetaObject::invokeMethod(this, [this, path] { emit facesFound(path); }, Qt::QueuedConnection);
    }
}

} // namespace zv
