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

// Decodes the thumbnails of one collection on low-priority worker threads.
// The window thread hands it the indexes to load (the visible cells, nearest
// first) and a box; for each item not yet loaded it takes a snapshot of what
// to render (file, box, turn, edits) on the window thread, renders it on a
// worker and installs the finished picture, fitted to the box and ready to
// draw, on the window thread. Workers take the items in the order given;
// they finish in any order. Results that belong to an older collection
// (Reset) or to older edits are dropped. Window thread only.
class TThumbLoader final : public QObject {
    Q_OBJECT
public:
    // workers 0: DefaultWorkers().
    explicit TThumbLoader(QObject *parent = nullptr, int workers = 0);
    // Stops and waits.
    ~TThumbLoader() override;

    // One worker per core, but one core left to the window when there are
    // more than two.
    static int DefaultWorkers();
    int Workers() const { return m_workers; }

    // Loads the items among indexes that are not loaded yet, in that order,
    // fitted to box. While running, the new list replaces what is pending.
    // items must stay alive until Reset, Stop or the loader's end.
    void Start(TThumbsArray *items, const QList<int> &indexes, QSize box);
    // Asks the workers to stop and waits, keeping the window alive (the event
    // pump); the items being decoded are finished first. Pending results are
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
    // One worker thread.
    void Run();
    // Starts workers, up to m_workers, until every queued job has an idle
    // one.
    void AddWorkers(size_t queued, size_t busy);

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
    struct Busy {
        uint64_t generation = 0;
        uint64_t serial = 0;
    };
    std::vector<Busy> m_busy; // the items being decoded, one per busy worker
    bool m_quit = false;

    const int m_workers;
    std::vector<std::thread> m_threads; // started on the window thread, joined at the end
};

} // namespace zv
