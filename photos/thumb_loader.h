#pragma once

#include <QList>
#include <QObject>
#include <QSize>

namespace zv {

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
    // Asks the thread to stop and waits, keeping the window alive; the item
    // being decoded is finished first. Pending results are dropped.
    void Stop();
    // Stop, and forget the collection: nothing of it is applied any more.
    void Reset();
    bool IsRunning() const;

signals:
    // After the picture of the item at index was installed (window thread).
    void itemLoaded(int index);
    // The list handed to Start is done.
    void idle();
};

} // namespace zv
