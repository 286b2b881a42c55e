#include "photos/thumb_loader.h"

#include "base/event_pump.h"
#include "photos/face_finder.h"
#include "photos/thumb_render.h"
#include "photos/thumbs_array.h"

#include <QMetaObject>

#include <algorithm>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace zv {

namespace {

// Below the window thread's priority: thumbnails never slow the window down.
void LowerThisThreadsPriority()
{
#ifdef __linux__
    // On Linux a nice value set for a thread id applies to that thread only.
    setpriority(PRIO_PROCESS, id_t(syscall(SYS_gettid)), 5);
#endif
}

} // namespace

TThumbLoader::TThumbLoader(QObject *parent, int workers)
    : QObject(parent), m_workers(workers > 0 ? workers : DefaultWorkers())
{
}

int TThumbLoader::DefaultWorkers()
{
    const int cores = int(std::thread::hardware_concurrency());
    if (cores <= 1)
        return 1;
    return cores > 2 ? cores - 1 : cores;
}

TThumbLoader::~TThumbLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
        m_quit = true;
    }
    m_wake.notify_all();
    // No pumping here: the object is half gone. At most one decode per
    // worker is waited for.
    for (std::thread &thread : m_threads)
        thread.join();
}

void TThumbLoader::Start(TThumbsArray *items, const QList<int> &indexes, QSize box)
{
    if (items != m_items) {
        // The grid should have called Reset; nothing of the old collection may land in the new one.
        DropPending();
        m_items = items;
    }
    m_box = box;
    std::deque<Job> jobs;
    if (m_items) {
        for (int index : indexes) {
            const TThumbData *item = m_items->GetAt(index);
            if (item && !item->Loaded) {
                jobs.push_back(Job{index, m_generation, box, item->Snapshot()});
                jobs.back().snapshot.FaceSearch = m_faces && m_faces->Wants(item->WorkPath);
            }
        }
    }
    size_t queued = 0, busy = 0;
    {
        std::lock_guard lock(m_mutex);
        // An item being decoded, or decoded and waiting to be applied, is not
        // decoded twice when the grid scrolls meanwhile.
        std::erase_if(jobs, [this](const Job &job) {
            const auto same = [&job](uint64_t generation, uint64_t serial) {
                return generation == job.generation && serial == job.snapshot.Serial;
            };
            return std::any_of(m_busy.cbegin(), m_busy.cend(),
                               [&](const Busy &b) { return same(b.generation, b.serial); }) ||
                   std::any_of(m_results.cbegin(), m_results.cend(),
                               [&](const Result &r) { return same(r.job.generation, r.job.snapshot.Serial); });
        });
        m_jobs = std::move(jobs);
        if (m_jobs.empty() && m_busy.empty() && m_results.empty()) {
            // Nothing to do: still tell the caller, but not from inside Start.
            QMetaObject::invokeMethod(this, &TThumbLoader::idle, Qt::QueuedConnection);
            return;
        }
        queued = m_jobs.size();
        busy = m_busy.size();
    }
    AddWorkers(queued, busy);
    m_wake.notify_all();
}

void TThumbLoader::AddWorkers(size_t queued, size_t busy)
{
    // Workers that are not busy are waiting for work (or about to).
    while (m_threads.size() < size_t(m_workers) && m_threads.size() < busy + queued)
        m_threads.emplace_back([this] { Run(); });
}

void TThumbLoader::SetFaceFinder(TFaceFinder *finder)
{
    m_faces = finder;
}

void TThumbLoader::Stop()
{
    DropPending();
    PumpEventsUntil([this] {
        std::lock_guard lock(m_mutex);
        return m_busy.empty();
    });
    std::lock_guard lock(m_mutex);
    m_results.clear();
}

void TThumbLoader::Reset()
{
    Stop();
    m_items = nullptr;
}

bool TThumbLoader::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return !m_busy.empty() || !m_jobs.empty() || !m_results.empty();
}

void TThumbLoader::DropPending()
{
    // Results still on their way carry the old generation and are dropped.
    ++m_generation;
    std::lock_guard lock(m_mutex);
    m_jobs.clear();
}

void TThumbLoader::Run()
{
    LowerThisThreadsPriority();
    for (;;) {
        Job job;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || !m_jobs.empty(); });
            if (m_quit)
                return;
            job = std::move(m_jobs.front());
            m_jobs.pop_front();
            m_busy.push_back(Busy{job.generation, job.snapshot.Serial});
        }
        TThumbPicture picture = RenderThumbnail(job.snapshot, job.box);
        bool wake = false;
        {
            std::lock_guard lock(m_mutex);
            const auto mine = std::find_if(m_busy.begin(), m_busy.end(), [&job](const Busy &b) {
                return b.generation == job.generation && b.serial == job.snapshot.Serial;
            });
            m_busy.erase(mine);
            wake = m_results.empty();
            m_results.push_back(Result{std::move(job), std::move(picture)});
        }
        // One wake-up serves every result queued before it runs.
        if (wake)
            QMetaObject::invokeMethod(this, "applyResults", Qt::QueuedConnection);
    }
}

void TThumbLoader::applyResults()
{
    std::vector<Result> results;
    {
        std::lock_guard lock(m_mutex);
        results.swap(m_results);
    }
    for (Result &result : results) {
        const Job &job = result.job;
        // The file's faces do not go stale with the grid.
        if (job.snapshot.FaceSearch && m_faces)
            m_faces->Offer(job.snapshot.WorkPath, std::move(result.picture.FaceSearch), result.picture.Width,
                           result.picture.Height, result.picture.UprightTurns);
        if (job.generation != m_generation || !m_items)
            continue;
        TThumbData *item = m_items->GetAt(job.index);
        if (!item || item->Serial() != job.snapshot.Serial)
            continue;
        if (item->InstallPicture(job.snapshot, std::move(result.picture))) {
            emit itemLoaded(job.index);
        } else if (!item->Loaded) {
            // Edited or turned while it was decoded: render it again as it is now.
            size_t queued = 0, busy = 0;
            {
                std::lock_guard lock(m_mutex);
                m_jobs.push_back(Job{job.index, m_generation, job.box, item->Snapshot()});
                queued = m_jobs.size();
                busy = m_busy.size();
            }
            AddWorkers(queued, busy);
            m_wake.notify_all();
        }
    }
    bool done = false;
    {
        std::lock_guard lock(m_mutex);
        done = m_busy.empty() && m_jobs.empty() && m_results.empty();
    }
    if (done && !results.empty())
        emit idle();
}

} // namespace zv
