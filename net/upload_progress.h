#pragma once

#include <QtGlobal>

namespace zv {

// What the upload commands need of whoever shows their progress: the bar's
// position in bytes and whether the customer asked to stop. Window thread.
class IUploadProgress {
public:
    virtual ~IUploadProgress() = default;

    virtual quint64 GetProgress() const = 0;
    // Puts the bar at position; with retry the current file counts as still
    // to send (shown at the next file).
    virtual void SetProgress(quint64 position, bool retry) = 0;
    virtual bool IsCancelled() const = 0;
};

} // namespace zv
