#pragma once

#include "help/helpmodule.h"

#include <QString>

class QHelpEngine;
class QLineEdit;
class QTabWidget;
class QTextBrowser;
class QUrl;

// Cartolan's help viewer, the help module's window (see helpmodule.h). It reads the compiled help collection that the build puts in the
// program folder and shows its contents or its index beside a page browser. Without the
// collection the window opens with a short notice instead of pages; it never creates the file.
class HelpWindow : public HelpViewer
{
    Q_OBJECT

public:
    // Opens the collection in the program folder (helpFilePath()).
    explicit HelpWindow(QWidget *parent = nullptr);
    // Opens the given collection; tests and tools point it at a build folder.
    explicit HelpWindow(const QString &collectionFile, QWidget *parent = nullptr);
    ~HelpWindow() override;

    // The help collection in the folder of the running program.
    static QString helpFilePath();

    void showContents() override;
    void showIndex() override;
    void showTopic(const QString &page) override;

private:
    void buildEngineViews();
    void showPage(const QUrl &url);
    void followLink(const QUrl &link);
    void selectContentsEntry(const QUrl &url);
    void bringUp();

    QString m_collectionFile;
    QHelpEngine *m_engine = nullptr;
    QTabWidget *m_tabs = nullptr;
    QWidget *m_contentsTab = nullptr;
    QWidget *m_indexTab = nullptr;
    QLineEdit *m_indexFilter = nullptr;
    QTextBrowser *m_browser = nullptr;
};
