/*
 * Measures upload progress from the HTTP client's status notifications. OnStatusCallback routes
 * each status to its handler, taking a created handle's pointer and a sent request's byte count
 * from the raw info bytes. OnRequestSent feeds UpdateTransferStats, which keeps the running total,
 * the last-interval and average rates, and the TRecentRate samples. EstimateRemainingSeconds turns
 * a rate into seconds left. All tick arithmetic is unsigned 32-bit subtraction, so it stays right
 * across a wrap of the counter.
 */
#include "order/internet_status_dispatcher.h"

#include "net/internet_handle.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <limits>

namespace zv {

// Resets every field, the recent samples included, before both ticks are set to now.
void _TransferStats::Start(quint32 now)
{
    *this = _TransferStats{};
    startTick = now;
    lastTick = now;
}

// A second total at the same tick replaces the first rather than adding a sample. The front is
// popped while the second sample is already kWindowMs old. For example, with samples at 0 and
// 3000, a call at 8500 drops 0 (8500-3000 ≥ 5000), and 3000 becomes the anchor. At least two
// samples always stay.
void TRecentRate::Add(quint32 now, quint64 bytesSent)
{
    if (!m_samples.empty() && m_samples.back().first == now) {
        m_samples.back().second = bytesSent;
    } else {
        m_samples.emplace_back(now, bytesSent);
    }
    // Keep one sample at or before the window's start as the anchor; ticks
    // are compared as differences, so a wrap of the counter is harmless.
    while (m_samples.size() > 2 && now - m_samples[1].first >= kWindowMs)
        m_samples.pop_front();
}

// The span runs to now, not to the newest sample, so a stall lowers the rate. For example, anchor
// (1000 ms, 0 bytes) and newest total 200000 at now 5000 give 200000/4000 = 50 bytes per ms.
double TRecentRate::Rate(quint32 now) const
{
    if (m_samples.empty())
        return 0;
    const auto& anchor = m_samples.front();
    const quint32 span = now - anchor.first;
    const quint64 moved = m_samples.back().second - anchor.second;
    if (span < kMinSpanMs || moved == 0)
        return 0;
    return double(moved) / double(span);
}

// The negated test also rejects NaN. For example, 10,000,000 bytes at 50 bytes per ms is 200,000
// ms, which gives 200 seconds.
qint32 EstimateRemainingSeconds(quint64 remaining, double bytesPerMs)
{
    if (!(bytesPerMs > 0))
        return -1;
    const double seconds = double(remaining) / bytesPerMs * 0.001;
    // A crawling link under a large order can give more than an int holds.
    constexpr double kMax = std::numeric_limits<qint32>::max();
    return seconds >= kMax ? std::numeric_limits<qint32>::max() : qint32(std::trunc(seconds));
}

// The total and the recent sample change on every call. The rates change only when the tick moved,
// and currentRate counts just this call's bytes over the gap since the last tick. For example,
// 8192 bytes 16 ms after the last update give 512 bytes per ms.
void UpdateTransferStats(_TransferStats& stats, quint64 bytes, quint32 now)
{
    stats.bytesSent += bytes;
    stats.recent.Add(now, stats.bytesSent);
    if (now == stats.lastTick)
        return;
    const quint32 interval = now - stats.lastTick;
    const quint32 elapsed = now - stats.startTick;
    stats.currentRate = double(bytes) / double(interval);
    stats.lastTick = now;
    // elapsed is 0 only after a full wrap of the counter; there is no rate to take then.
    if (elapsed == 0)
        return;
    stats.averageRate = double(stats.bytesSent) / double(elapsed);
}

// Narrowing the 64-bit millisecond count to 32 bits makes it wrap at 2^32 ms, about 49.7 days.
quint32 SystemTickCount()
{
    using namespace std::chrono;
    return quint32(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// OnStatus is final, so a subclass changes the routing by overriding OnStatusCallback.
void CInternetStatusDispatcher::OnStatus(CInternetHandle& owner, quint32 status, QByteArrayView info)
{
    OnStatusCallback(owner, status, info);
}

void CInternetStatusDispatcher::OnStatusCallback(CInternetHandle& owner, quint32 status, QByteArrayView info)
{
    switch (status) {
    case kInternetStatusClosingConnection: OnClosingConnection(owner); break;
    case kInternetStatusConnectedToServer: OnConnectedToServer(owner); break;
    case kInternetStatusConnectingToServer: OnConnectingToServer(owner); break;
    case kInternetStatusConnectionClosed: OnConnectionClosed(owner); break;
    case kInternetStatusDetectingProxy: OnDetectingProxy(owner); break;
    case kInternetStatusHandleClosing: OnHandleClosing(owner); break;
    // The info holds the new handle's pointer as raw bytes. Any other size leaves it null, and
    // OnHandleCreated then does nothing.
    case kInternetStatusHandleCreated: {
        CInternetHandle* created = nullptr;
        if (info.size() == qsizetype(sizeof(created)))
            std::memcpy(&created, info.data(), sizeof(created));
        OnHandleCreated(owner, created);
        break;
    }
    case kInternetStatusIntermediateResponse: OnIntermediateResponse(owner); break;
    case kInternetStatusNameResolved: OnNameResolved(owner); break;
    case kInternetStatusReceivingResponse: OnReceivingResponse(owner); break;
    case kInternetStatusRedirect: OnRedirect(owner); break;
    case kInternetStatusRequestComplete: OnRequestComplete(owner); break;
    case kInternetStatusRequestSent: {
        // A notification without a whole count carries nothing to add.
        if (info.size() < qsizetype(sizeof(quint32)))
            break;
        quint32 bytes = 0;
        std::memcpy(&bytes, info.data(), sizeof(bytes));
        OnRequestSent(bytes);
        break;
    }
    case kInternetStatusResolvingName: OnResolvingName(owner); break;
    case kInternetStatusResponseReceived: OnResponseReceived(owner); break;
    case kInternetStatusSendingRequest: OnSendingRequest(owner); break;
    case kInternetStatusStateChange: OnStateChange(owner); break;
    default: break;
    }
}

void CInternetStatusDispatcher::OnHandleCreated(CInternetHandle& owner, CInternetHandle* created)
{
    // Handles opened from an observed one report to the same observer.
    if (created && created != &owner)
        created->SetStatusObserver(owner.StatusObserver());
}

// The tick comes from TickNow, so a test can drive the statistics with its own clock.
void CInternetStatusDispatcher::OnRequestSent(quint32 bytes)
{
    if (m_stats)
        UpdateTransferStats(*m_stats, bytes, TickNow());
}

} // namespace zv
