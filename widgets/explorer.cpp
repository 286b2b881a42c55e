#include "widgets/explorer.h"

#include <QChildEvent>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QUrl>
#include <QVariant>
#include <QWebEngineHttpRequest>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>

namespace zv {
namespace {

bool g_noScroll = false;

// Pages never reach local files, by address or by link.
class TExplorerPage final : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType, bool) override
    {
        return !url.isLocalFile() && url.scheme() != QLatin1String("qrc");
    }
    // Scripts open no windows of their own.
    QWebEnginePage* createWindow(WebWindowType) override { return nullptr; }
};

// The browsers' profile: off the record (nothing of a payment page stays on
// disk) and owned by this library rather than the engine, so that it goes
// while the library's code is still loaded, after the last page: the
// launcher unloads the library long before the engine's own profile would
// be torn down at exit.
QPointer<QWebEngineProfile> g_profile;

struct ProfileGuard {
    ~ProfileGuard() { delete g_profile.data(); }
} g_profileGuard;

QWebEngineProfile* ExplorerProfile()
{
    if (!g_profile)
        g_profile = new QWebEngineProfile(QCoreApplication::instance());
    return g_profile.data();
}

int LeadingNumber(const QString& text, bool& found)
{
    int value = 0;
    qsizetype i = 0;
    const QString t = text.trimmed();
    while (i < t.size() && t.at(i).isDigit() && value < 100000)
        value = value * 10 + t.at(i++).digitValue();
    found = i > 0;
    return value;
}

} // namespace

void SetBrowserNoScroll(bool noScroll)
{
    g_noScroll = noScroll;
}

bool BrowserNoScroll()
{
    return g_noScroll;
}

CExplorer::CExplorer(QWidget* parent) : QWebEngineView(parent)
{
    setPage(new TExplorerPage(ExplorerProfile(), this));
    QWebEngineSettings* s = page()->settings();
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    s->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    s->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    s->setAttribute(QWebEngineSettings::ErrorPageEnabled, true);
    // The page's own menu would offer reload, save and "view source".
    setContextMenuPolicy(Qt::PreventContextMenu);
    connect(this, &QWebEngineView::loadStarted, this, &CExplorer::applyScrollStyle);
    connect(this, &QWebEngineView::loadFinished, this, &CExplorer::documentComplete);
    applyScrollStyle();
}

CExplorer::~CExplorer() = default;

void CExplorer::applyScrollStyle()
{
    page()->settings()->setAttribute(QWebEngineSettings::ShowScrollBars, !g_noScroll);
}

void CExplorer::Navigate2(const QString& address, const QByteArray& postData)
{
    if (address.isEmpty())
        return;
    const QUrl url(address);
    if (url.isLocalFile())
        return;
    QWebEngineHttpRequest request(url, postData.isEmpty() ? QWebEngineHttpRequest::Get
                                                          : QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!postData.isEmpty())
        request.setPostData(postData);
    applyScrollStyle();
    load(request);
}

QSize CExplorer::BodySize(const QVariant& scriptResult)
{
    const QVariantList values = scriptResult.toList();
    if (values.size() != 2)
        return {kDefaultWidth, kDefaultHeight};
    bool widthFound = false;
    bool heightFound = false;
    const int width = LeadingNumber(values.at(0).toString(), widthFound);
    const int height = LeadingNumber(values.at(1).toString(), heightFound);
    // A zero size would leave the customer an invisible page.
    if (!widthFound || !heightFound || width <= 0 || height <= 0)
        return {kDefaultWidth, kDefaultHeight};
    return {width, height};
}

void CExplorer::ReadBodySize(std::function<void(QSize)> done)
{
    static const QString script = QStringLiteral(
        "(function(){var b=document.body;if(!b||!b.style)return null;"
        "return [String(b.style.width),String(b.style.height)];})()");
    page()->runJavaScript(script, [done](const QVariant& result) { done(BodySize(result)); });
}

bool CExplorer::IsSwallowedKey(int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers mods = modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::ShiftModifier | Qt::MetaModifier);
    if (key == Qt::Key_F5)
        return true;
    return mods == Qt::ControlModifier && (key == Qt::Key_N || key == Qt::Key_O || key == Qt::Key_P);
}

void CExplorer::watch(QObject* child)
{
    if (child && child->isWidgetType())
        child->installEventFilter(this);
}

bool CExplorer::event(QEvent* event)
{
    // The engine puts its render widget in as a child; keys arrive there.
    if (event->type() == QEvent::ChildAdded || event->type() == QEvent::ChildPolished)
        watch(static_cast<QChildEvent*>(event)->child());
    return QWebEngineView::event(event);
}

bool CExplorer::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (IsSwallowedKey(key->key(), key->modifiers())) {
            // Accepting the override keeps window shortcuts from firing too.
            event->accept();
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

} // namespace zv
