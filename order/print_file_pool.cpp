/*
 * Runs the queued print-file jobs on worker threads. Add fills m_jobs, and Start sizes m_states
 * and starts the workers. Each worker claims the next index under m_mutex, writes that file
 * without the lock, records Written or Failed, then wakes the waiter. Wait looks a job up by key
 * and runs the window's events until that job's state leaves Pending.
 */
#include "order/print_file_pool.h"

#include <algorithm>

namespace zv {

TPrintFilePool::~TPrintFilePool()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    for (std::thread &t : m_threads)
        t.join();
}

void TPrintFilePool::Add(int key, TPrintFileJob job)
{
    m_jobs.push_back({key, std::move(job)});
}

void TPrintFilePool::Start()
{
    m_states.assign(m_jobs.size(), State::Pending);
    // hardware_concurrency may report 0, and the floor of 1 keeps one worker. Example: 10 jobs on
    // 2 cores start 2 threads; 3 jobs on 8 cores start 3.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const size_t count = std::min<size_t>({m_jobs.size(), cores, 4});
    for (size_t k = 0; k < count; ++k)
        m_threads.emplace_back([this] { Run(); });
}

const QString *TPrintFilePool::Wait(int key)
{
    const auto job = std::find_if(m_jobs.begin(), m_jobs.end(), [&](const Job &j) { return j.key == key; });
    // Before Start, m_states is empty, so Wait returns null instead of pumping events forever.
    if (job == m_jobs.end() || m_states.empty())
        return nullptr;
    const size_t k = size_t(job - m_jobs.begin());
    State state = State::Pending;
    PumpEventsUntilWoken(
        [&] {
            const std::lock_guard<std::mutex> lock(m_mutex);
            state = m_states[k];
            return state != State::Pending;
        },
        m_waker);
    return state == State::Written ? &job->file.target : nullptr;
}

void TPrintFilePool::Run()
{
    for (;;) {
        size_t k = 0;
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stopping || m_next >= m_jobs.size())
                return;
            k = m_next++;
        }
        const bool written = WritePrintFileJob(m_jobs[k].file);
        {
            const std::lock_guard<std::mutex> lock(m_mutex);
            m_states[k] = written ? State::Written : State::Failed;
        }
        m_waker.Wake();
    }
}

} // namespace zv
