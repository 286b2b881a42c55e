#pragma once

#include "base/event_pump.h"
#include "photos/thumb_data.h"

#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

namespace zv {

// Writes print files on as many threads as there are cores, at most four;
// a worker takes the next job only when its last file is written, so at
// most one decoded photo per worker is in memory. Each written file wakes
// the window thread, which waits for the files in its own order while its
// events run. Jobs are added, then started once; window thread only, except
// the workers themselves.
class TPrintFilePool {
public:
    TPrintFilePool() = default;
    // Takes no new job and waits for the ones being written.
    ~TPrintFilePool();
    TPrintFilePool(const TPrintFilePool &) = delete;
    TPrintFilePool &operator=(const TPrintFilePool &) = delete;

    // The job is a copy made on the window thread: no photo item is
    // touched off it. key names the job for Wait.
    void Add(int key, TPrintFileJob job);
    void Start();

    // Waits until the job of key is done: the file written, or null when
    // not even the user's file could be copied (or there is no such job).
    const QString *Wait(int key);

private:
    enum class State { Pending, Written, Failed };
    struct Job {
        int key;
        TPrintFileJob file;
    };

    void Run();

    std::vector<Job> m_jobs;
    std::mutex m_mutex;
    std::vector<State> m_states; // under m_mutex
    size_t m_next = 0;           // under m_mutex
    bool m_stopping = false;     // under m_mutex
    TPumpWaker m_waker;
    std::vector<std::thread> m_threads;
};

} // namespace zv
