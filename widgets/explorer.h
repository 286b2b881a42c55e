#pragma once

#include <QByteArray>
#include <QSize>
#include <QString>
#include <QWebEngineView>

#include <functional>

class QVariant;

namespace zv {

// The process-wide no-scroll flag of the embedded browsers: while it is set,
// pages that start loading show no scroll bars. Window thread only.
void SetBrowserNoScroll(bool noScroll);
bool BrowserNoScroll();

// The program's embedded browser. Every page it shows runs without access
// to local files, without the engine's context menu, and without the keys
// that would reload it, open a window, open a file or print (F5, Ctrl+N,
// Ctrl+O, Ctrl+P); every other key goes to the page.
class CExplorer : public QWebEngineView {
    Q_OBJECT
public:
    static constexpr int kDefaultWidth = 450;
    static constexpr int kDefaultHeight = 400;

    explicit CExplorer(QWidget* parent = nullptr);
    ~CExplorer() override;

    // Loads address; with postData the bytes are posted as the request body.
    // Every navigation carries the form content-type header. An empty
    // address loads nothing; a local file address is refused.
    void Navigate2(const QString& address, const QByteArray& postData = {});

    // Reads the width and height of the page body's style and calls done
    // with them; 450 x 400 when the page, its body or either value is missing.
    void ReadBodySize(std::function<void(QSize)> done);
    // The size from what the body-size script answered.
    static QSize BodySize(const QVariant& scriptResult);

    // The keys the browser swallows.
    static bool IsSwallowedKey(int key, Qt::KeyboardModifiers modifiers);

signals:
    // The page finished loading (ok false: it failed and the engine shows
    // its own error page).
    void documentComplete(bool ok);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    bool event(QEvent* event) override;

private:
    void applyScrollStyle();
    void watch(QObject* child);
};

} // namespace zv
