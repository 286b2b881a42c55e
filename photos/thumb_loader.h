#pragma once

#include "photos/thumb_render.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QSize>

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

class TFaceFinder;
class TThumbsArray;

// Decodes the thumbnails of one collection on its own low-priority thread.
// The window thread hands it the indexes to load (the visible cells) and a
// box; for each item not yet loaded it takes a snapshot of what to render
// (file, box, turn, edits) on the window thread, renders it on the loader
// thread and installs the finished picture on the window thread. Results
// that belong to an older collection (Reset) or to older edits are dropped.
// Window thread only.
class TThumbLoader final : public QObject {
    Q_OBJECT
public:
    explicit TThumbLoader(QObject *parent = nullptr);
    // Stops and waits.
    ~TThumbLoader() override;

    // Loads the items among indexes that are not loaded yet, in that order,
    // fitted to box. While running, the new list replaces what is pending.
    // items must stay alive until Reset, Stop or the loader's end.
    void Start(TThumbsArray *items, const QList<int> &indexes, QSize box);
    // Asks the thread to stop and waits, keeping the window alive (the event
    // pump); the item being decoded is finished first. Pending results are
    // dropped: nothing is applied after Stop returns.
    void Stop();
    // Stop, and forget the collection: nothing of it is applied any more.
    void Reset();
    // Work is queued, being decoded, or waiting to be applied.
    bool IsRunning() const;
    // The small decode of a file the finder waits for goes to it as well.
    void SetFaceFinder(TFaceFinder *finder);

signals:
    // After the picture of the item at index was installed (window thread).
    void itemLoaded(int index);
    // The list handed to Start is done.
    void idle();

private slots:
    // Installs the finished pictures on the window thread, or drops them.
    void applyResults();

private:
    struct Job {
        int index = -1;
        uint64_t generation = 0;
        QSize box;
        TThumbSnapshot snapshot;
    };
    struct Result {
        Job job;
        TThumbPicture picture;
    };

    // Forgets the queue; results still on their way will be dropped.
    void DropPending();
    // The loader thread.
    void Run();

    // Window thread.
    TThumbsArray *m_items = nullptr;
    QPointer<TFaceFinder> m_faces;
    QSize m_box;
    uint64_t m_generation = 0;

    // Shared with the loader thread, under m_mutex.
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Job> m_jobs;
    // Finished pictures travel through m_results under m_mutex; the window
    // thread is only woken (a queued call without data), so every hand-over
    // is ordered by the mutex.
    std::vector<Result> m_results;
    bool m_busy = false;
    struct {
        uint64_t generation = 0;
        uint64_t serial = 0;
    } m_busyJob; // the item being decoded, while m_busy
    bool m_quit = false;

    std::thread m_thread;
};

} // namespace zv
