#pragma once

#include "net/upload_progress.h"

#include <QString>
#include <QtGlobal>

namespace zv {

class CInternetStatusCallback;

// What the dispatch and the upload commands need of the sending window.
// Positions and ranges are bytes (or steps in the preparation phase);
// 64-bit because an order may exceed 4 GB. GUI thread only.
class ISendingOrderDlg : public IUploadProgress {
public:
    virtual void Show() = 0;
    virtual void Hide() = 0;
    virtual void SetStatusText(const QString& text) = 0;
    // Files remaining := files; the bar runs from 0 to range, at 0.
    virtual void SetFileCount(qint32 files, quint64 range) = 0;
    // One file fewer remains; name is the file worked on now.
    virtual void SetCurrentFile(const QString& name) = 0;
    virtual void AdvanceBy(quint64 amount) = 0;
    // Total bytes of the files to upload, for the remaining-time estimate.
    virtual void SetBytesToSend(quint64 bytes) = 0;
    // The observer to attach to the HTTP client during the uploads.
    virtual CInternetStatusCallback* StatusObserver() = 0;
    // From here the order may go to the background (it has its number and
    // the queue has it).
    virtual void AllowBackground() {}
    // The customer sent the order to the background ("W tle").
    virtual bool InBackground() const { return false; }
};

} // namespace zv
