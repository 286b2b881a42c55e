#pragma once

#include "records/edit_info.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QString>

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

namespace zv {

// Identity of a photo file as its thumbnail knows it: path, size and time
// of the last change. A file replaced under the same name is another key.
QString ThumbKey(const QString &path);

// The faces of one file from the small decode the thumbnail loader makes
// (the module's reduced picture, a 1/8 DCT decode for a large JPEG; never
// the full picture), in the file's pixels. Empty when none or the file
// cannot be read. Any thread.
QList<TRect> DetectFacesInFile(const QString &path);

// Finds the faces of photos on its own low-priority thread, once per file
// (cached by ThumbKey for the run), and tells the window thread. Asked only
// for photos that join the order, so a folder merely browsed costs nothing.
// Window thread, except the cache, which any thread may read.
class TFaceFinder final : public QObject {
    Q_OBJECT
public:
    explicit TFaceFinder(QObject *parent = nullptr);
    ~TFaceFinder() override;

    // Queues the file unless its faces are known; facesFound follows.
    void Request(const QString &path);
    // The faces of the file when already found.
    std::optional<QList<TRect>> Cached(const QString &path) const;
    // Waits, keeping the windows alive, until every request is answered.
    void WaitIdle();
    bool IsIdle() const;

signals:
    // The faces of path are known (window thread).
    void facesFound(const QString &path);

private:
    void Run();

    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<QString> m_jobs;
    QHash<QString, QList<TRect>> m_cache; // by ThumbKey
    bool m_busy = false;
    bool m_quit = false;
    std::thread m_thread;
};

} // namespace zv
