#pragma once

#include "app/app_host.h"

#include <QString>

#include <memory>

namespace zv {

class TMainFrame;
class TServerWaitScope;
class TWindowDialogFactory;
class TZelvioDoc;

// The program's single document type: a new document is the start of work
// and its main window.
class TZelvioDocTemplate final : public CDocTemplate {
public:
    // firstFolder: the folder asked for on the command line (may be empty).
    explicit TZelvioDocTemplate(const QString& firstFolder = {});
    ~TZelvioDocTemplate() override;

    bool OpenNewDocument() override;
    QWidget* MainWindow() const override;

private:
    QString m_firstFolder;
    std::unique_ptr<TWindowDialogFactory> m_dialogFactory;
    // The document outlives its window: the frame is destroyed first.
    std::unique_ptr<TZelvioDoc> m_doc;
    std::unique_ptr<TMainFrame> m_frame;
    // The main window keeps painting while a server command waits.
    std::unique_ptr<TServerWaitScope> m_serverWait;
};

} // namespace zv
