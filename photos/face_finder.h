#pragma once

#include "records/edit_info.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zv {

class TImage;

// Identity of a photo file as its thumbnail knows it: path, size and time
// of the last change. A file replaced under the same name is another key.
QString ThumbKey(const QString &path);

// The detector's picture (FaceSearchPicture) of a reduced decode of a file
// of fullWidth x fullHeight; null when the decode is too small to search as
// the file's own would be (an EXIF thumbnail, say). Any thread.
QImage FaceSearchPicture(const TImage &reduced, int fullWidth, int fullHeight);

// The faces of one file, decoded for it: the module's reduced decode at the
// detector's size (a 1/8 DCT decode for a large JPEG; never the full
// picture), searched upright as its EXIF orientation says, boxes in the
// file's stored pixels. No boxes when none or the file cannot be read. Any
// thread.
TFaces DetectFacesInFile(const QString &path);

// Finds the faces of photos on its own low-priority thread, once per file
// (cached by ThumbKey for the run), and tells the window thread. Asked only
// for photos that join the order, so a folder merely browsed costs nothing.
// A thumbnail loader that decodes a file the finder waits for hands it its
// small decode, so the file is decoded once; the finder decodes a file
// itself only when no loader has offered it for a while, or at once while
// WaitIdle waits. Window thread, except the cache, which any thread may read.
class TFaceFinder final : public QObject {
    Q_OBJECT
public:
    explicit TFaceFinder(QObject *parent = nullptr);
    ~TFaceFinder() override;

    // Queues the file unless its faces are known; facesFound follows.
    void Request(const QString &path);
    // Asked by a loader about to decode path: true when the finder waits for
    // the file's faces; it then waits longer for Offer.
    bool Wants(const QString &path);
    // A loader's decode of a file it wanted, as FaceSearchPicture made it,
    // with the file's size and EXIF orientation; a null picture (too small
    // a decode) lets the finder decode at once.
    void Offer(const QString &path, QImage picture, int fullWidth, int fullHeight, int uprightTurns);
    // The faces of the file when already found.
    std::optional<TFaces> Cached(const QString &path) const;
    // Waits, keeping the windows alive, until every request is answered.
    void WaitIdle();
    bool IsIdle() const;
    // Files decoded by the finder itself, no loader's picture at hand.
    int OwnDecodes() const;

signals:
    // The faces of path are known (window thread).
    void facesFound(const QString &path);

private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        QString path;
        QImage picture; // a loader's, when offered
        int width = 0, height = 0, uprightTurns = 0;
        Clock::time_point decodeAfter; // the finder's own decode waits until then
    };

    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    QHash<QString, TFaces> m_cache; // by ThumbKey
    bool m_busy = false;
    bool m_urgent = false; // WaitIdle: no waiting for loaders
    bool m_quit = false;
    int m_ownDecodes = 0;
    std::thread m_thread;
};

} // namespace zv
