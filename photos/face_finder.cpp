#include "photos/face_finder.h"

#include "base/event_pump.h"
#include "imaging/faces/face_detector.h"
#include "imaging/image.h"

#include <QDateTime>
#include <QFileInfo>
#include <QImage>
#include <QMetaObject>

#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zv {

namespace {

// A photo that joins the order is usually shown by the order grid at once:
// its loader gets this long to say it will decode the file (Wants)...
constexpr std::chrono::milliseconds kLoaderFirst{300};
// ...and then this long to hand the decode over, a grid's worth of
// thumbnails; after that (the loader moved on) the finder decodes itself.
constexpr std::chrono::milliseconds kLoaderWait{2000};

} // namespace

QString ThumbKey(const QString &path)
{
    const QFileInfo info(path);
    return QStringLiteral("%1|%2|%3")
        .arg(info.absoluteFilePath())
        .arg(info.size())
        .arg(info.lastModified().toMSecsSinceEpoch());
}

QImage FaceSearchPicture(const TImage &reduced, int fullWidth, int fullHeight)
{
    const int w = reduced.Width(), h = reduced.Height();
    const QSize wanted = FaceSearchSize(fullWidth, fullHeight);
    // On less the smallest faces that matter drop below the cascades' window.
    if (w <= 0 || h <= 0 || std::min(w, h) + 1 < std::min(wanted.width(), wanted.height()))
        return {};
    return FaceSearchPicture(reduced.Grey());
}

TFaces DetectFacesInFile(const QString &path)
{
    TFaces faces;
    std::unique_ptr<TImage> image = TImage::FromFile(path);
    if (!image)
        return faces;
    const int w = image->Width(), h = image->Height();
    if (w <= 0 || h <= 0)
        return faces;
    faces.UprightTurns = image->UprightTurns();
    const QSize size = FaceSearchSize(w, h);
    const std::unique_ptr<TImage> small = image->Thumbnail(size.width(), size.height());
    const QImage picture = FaceSearchPicture(small ? *small : *image, w, h);
    if (!picture.isNull())
        faces.Boxes = FindFaces(picture, w, h, faces.UprightTurns);
    return faces;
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
        if (m_cache.contains(ThumbKey(path)) ||
            std::any_of(m_jobs.begin(), m_jobs.end(), [&](const Job &job) { return job.path == path; }))
            return;
        m_jobs.push_back(Job{path, {}, 0, 0, 0, Clock::now() + kLoaderFirst});
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
}

bool TFaceFinder::Wants(const QString &path)
{
    std::lock_guard lock(m_mutex);
    for (Job &job : m_jobs) {
        if (job.path == path && job.picture.isNull()) {
            job.decodeAfter = std::max(job.decodeAfter, Clock::now() + kLoaderWait);
            return true;
        }
    }
    return false;
}

void TFaceFinder::Offer(const QString &path, QImage picture, int fullWidth, int fullHeight, int uprightTurns)
{
    {
        std::lock_guard lock(m_mutex);
        const auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job &job) { return job.path == path; });
        if (it == m_jobs.end())
            return;
        if (picture.isNull()) {
            // Its decode was too small to search: no use waiting for another.
            it->decodeAfter = Clock::now();
        } else {
            it->picture = std::move(picture);
            it->width = fullWidth;
            it->height = fullHeight;
            it->uprightTurns = uprightTurns;
        }
    }
    m_wake.notify_all();
}

std::optional<TFaces> TFaceFinder::Cached(const QString &path) const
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

int TFaceFinder::OwnDecodes() const
{
    std::lock_guard lock(m_mutex);
    return m_ownDecodes;
}

void TFaceFinder::WaitIdle()
{
    {
        std::lock_guard lock(m_mutex);
        m_urgent = true;
    }
    m_wake.notify_all();
    PumpEventsUntil([this] { return IsIdle(); });
    std::lock_guard lock(m_mutex);
    m_urgent = false;
}

void TFaceFinder::Run()
{
#ifdef __linux__
    // Below the window thread, like the thumbnail loader.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5);
#endif
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            for (;;) {
                if (m_quit)
                    return;
                // A loader's picture first; a file of its own once no loader is coming.
                auto it = std::find_if(m_jobs.begin(), m_jobs.end(), [](const Job &j) { return !j.picture.isNull(); });
                const Clock::time_point now = Clock::now();
                if (it == m_jobs.end())
                    it = std::find_if(m_jobs.begin(), m_jobs.end(),
                                      [&](const Job &j) { return m_urgent || j.decodeAfter <= now; });
                if (it != m_jobs.end()) {
                    job = std::move(*it);
                    m_jobs.erase(it);
                    m_busy = true;
                    if (job.picture.isNull())
                        ++m_ownDecodes;
                    break;
                }
                if (m_jobs.empty()) {
                    m_wake.wait(lock);
                } else {
                    const auto first = std::min_element(m_jobs.begin(), m_jobs.end(), [](const Job &a, const Job &b) {
                        return a.decodeAfter < b.decodeAfter;
                    });
                    m_wake.wait_until(lock, first->decodeAfter);
                }
            }
        }
        const QString key = ThumbKey(job.path);
        TFaces faces = job.picture.isNull()
                           ? DetectFacesInFile(job.path)
                           : TFaces{FindFaces(job.picture, job.width, job.height, job.uprightTurns), job.uprightTurns};
        {
            std::lock_guard lock(m_mutex);
            m_cache.insert(key, std::move(faces));
            m_busy = false;
        }
        // Emitted from here, it reaches the window thread's receivers queued;
        // a posted lambda would be freed by whichever thread drops it last,
        // through Qt's own counting, which the thread checks cannot see.
        emit facesFound(job.path);
    }
}

} // namespace zv
