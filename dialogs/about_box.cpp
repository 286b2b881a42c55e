/*
 * Shows an HTML page built into the program's resources in a read-only text browser, with one
 * default button that accepts the dialog. PageHtml registers the resource before reading it, and
 * the constructor passes its result straight to the browser. A page that cannot be opened
 * therefore gives an empty browser rather than an error.
 */
#include "dialogs/about_box.h"

#include <QFile>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTextBrowser>
#include <QVBoxLayout>

static void InitAboutResources()
{
    // Qt's resource initialisation macro cannot be used inside a namespace, which is why this
    // wrapper sits at file scope outside zv.
    Q_INIT_RESOURCE(about);
}

namespace zv {

QString TAboutBox::PageHtml()
{
    InitAboutResources();
    QFile page(QStringLiteral(":/zelvio/about.html"));
    if (!page.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(page.readAll());
}

TAboutBox::TAboutBox(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TAboutBox"));
    setWindowTitle(QStringLiteral("O programie..."));
    m_page = new QTextBrowser(this);
    m_page->setObjectName(QStringLiteral("aboutPage"));
    // The e-mail and web links go to the system's handlers.
    m_page->setOpenExternalLinks(true);
    m_page->setFrameShape(QFrame::NoFrame);
    m_page->setHtml(PageHtml());
    auto* ok = new QPushButton(QStringLiteral("Zamknij"), this);
    ok->setObjectName(QStringLiteral("ButtonOK"));
    ok->setFixedWidth(100);
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(ok);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(m_page);
    layout->addLayout(buttons);
    setStyleSheet(QStringLiteral("#TAboutBox { background: white; }"));
    resize(420, 300);
}

} // namespace zv
