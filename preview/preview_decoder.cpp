/*
 * Runs decode jobs for the preview on one worker thread, started on the first request, and hands
 * each result back through a queued call to deliver on the window thread. Tickets tie each result
 * to its request: Request and Cancel advance m_ticket, and deliver drops any result whose ticket
 * no longer matches.
 */
#include "preview/preview_decoder.h"

#include <QMetaObject>

namespace zv {

TPreviewDecoder::TPreviewDecoder(QObject *parent) : QObject(parent) {}

TPreviewDecoder::~TPreviewDecoder()
{
    {
        std::lock_guard lock(m_mutex);
        // Clearing the queued job and setting m_quit stops the worker after the decode it is
        // running; join then waits for it.
        m_next = nullptr;
        m_quit = true;
    }
    m_wake.notify_all();
    if (m_thread.joinable())
        m_thread.join();
}

void TPreviewDecoder::Request(Decode decode, Done done)
{
    m_done = std::move(done);
    m_waiting = true;
    {
        std::lock_guard lock(m_mutex);
        m_next = std::move(decode);
        // With two requests before the worker wakes, the second overwrites the first, so only
        // ticket 2 is decoded.
        m_nextTicket = ++m_ticket;
    }
    if (!m_thread.joinable())
        m_thread = std::thread([this] { Run(); });
    m_wake.notify_all();
}

void TPreviewDecoder::Cancel()
{
    // Advancing the ticket makes a result already posted for the old request fail the check in
    // deliver.
    ++m_ticket;
    m_done = nullptr;
    m_waiting = false;
    std::lock_guard lock(m_mutex);
    m_next = nullptr;
}

void TPreviewDecoder::Run()
{
    for (;;) {
        Decode decode;
        uint64_t ticket = 0;
        {
            std::unique_lock lock(m_mutex);
            m_wake.wait(lock, [this] { return m_quit || m_next; });
            if (m_quit)
                return;
            decode = std::move(m_next);
            m_next = nullptr;
            ticket = m_nextTicket;
        }
        TPreviewPicture picture = decode();
        {
            std::lock_guard lock(m_mutex);
            // A newer request is waiting: this answer is stale already.
            if (m_next)
                continue;
            m_result = std::move(picture);
            m_resultTicket = ticket;
        }
        QMetaObject::invokeMethod(this, "deliver", Qt::QueuedConnection);
    }
}

void TPreviewDecoder::deliver()
{
    TPreviewPicture picture;
    uint64_t ticket = 0;
    {
        std::lock_guard lock(m_mutex);
        picture = std::move(m_result);
        m_result = TPreviewPicture{};
        ticket = m_resultTicket;
        m_resultTicket = 0;
    }
    // Ticket 0 means no result was stored, for example a second queued deliver after the first one
    // took the result.
    if (ticket == 0 || ticket != m_ticket || !m_done)
        return;
    m_waiting = false;
    // The callback may ask again: take it out first.
    Done done = std::move(m_done);
    m_done = nullptr;
    done(std::move(picture));
}

} // namespace zv
