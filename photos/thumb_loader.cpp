#include "photos/thumb_loader.h"

#include "app/event_pump.h"
#include "photos/thumb_render.h"
#include "photos/thumbs_array.h"

#include <QCoreApplication>
#include <QMetaObject>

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

TThumbLoader::TThumbLoader(QObject *parent) : QObject(parent) {}

TThumbLoader::~TThumbLoader()
{
    {
        std::lock_guard lock(m_mutex);
        m_jobs.clear();
        m_quit = true;
    }
    m_wake.notify_all();
    // No pumping here: the object is half gone. At most one decode is waited for.
    if (m_thread.joinable())
        m_thread.join();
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
            if (item && !item->Loaded)
                jobs.push_back(Job{index, m_generation, box, item->Snapshot()});
        }
    }
    {
        std::lock_guard lock(m_mutex);
        m_jobs = std::move(jobs);
        if (m_jobs.empty() && !m_busy && m_posted == 0) {
            // Nothing to do: still tell the caller, but not from inside Start.
            QMetaObject::invokeMethod(this, &TThumbLoader::idle, Qt::QueuedConnection);
            return;
        }
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
}

void TThumbLoader::Stop()
{
    DropPending();
    // Results on their way are delivered (and dropped) by the pump; without
    // an application nothing delivers them, and they carry an old generation.
    const bool delivered = QCoreApplication::instance() != nullptr;
    PumpEventsUntil([this, delivered] {
        std::lock_guard lock(m_mutex);
        return !m_busy && (m_posted == 0 || !delivered);
    });
}

void TThumbLoader::Reset()
{
    Stop();
    m_items = nullptr;
}

bool TThumbLoader::IsRunning() const
{
    std::lock_guard lock(m_mutex);
    return m_busy || !m_jobs.empty() || m_posted > 0;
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
            m_busy = true;
        }
        auto picture = std::make_shared<TThumbPicture>(RenderThumbnail(job.snapshot, job.box));
        {
            std::lock_guard lock(m_mutex);
            m_busy = false;
            ++m_posted;
        }
        QMetaObject::invokeMethod(
            this, [this, job = std::move(job), picture] { Apply(job, std::move(*picture)); },
            Qt::QueuedConnection);
    }
}

void TThumbLoader::Apply(const Job &job, TThumbPicture picture)
{
    bool done = false;
    {
        std::lock_guard lock(m_mutex);
        --m_posted;
        done = !m_busy && m_jobs.empty() && m_posted == 0;
    }
    if (job.generation == m_generation && m_items) {
        TThumbData *item = m_items->GetAt(job.index);
        if (item && item->Serial() == job.snapshot.Serial) {
            if (item->InstallPicture(job.snapshot, std::move(picture))) {
                emit itemLoaded(job.index);
            } else if (!item->Loaded) {
                // Edited or turned while it was decoded: render it again as it is now.
                {
                    std::lock_guard lock(m_mutex);
                    m_jobs.push_back(Job{job.index, m_generation, job.box, item->Snapshot()});
                }
                m_wake.notify_all();
                done = false;
            }
        }
    }
    if (done)
        emit idle();
}

} // namespace zv
