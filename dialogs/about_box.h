#pragma once

#include <QDialog>

class QTextBrowser;

namespace zv {

// "O programie...": the library's about page (contact details of the
// program's maker) with "Zamknij".
class TAboutBox final : public QDialog {
    Q_OBJECT
public:
    explicit TAboutBox(QWidget* parent = nullptr);

    // The page as built into the library.
    static QString PageHtml();

private:
    QTextBrowser* m_page = nullptr;
};

} // namespace zv
