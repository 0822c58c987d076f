#pragma once

#include <QCoreApplication>
#include <QString>
#include <QWidget>
#include <QtPlugin>

// The help viewer lives in a module of its own, loaded on first use (see gui/moduleloader.h):
// it brings Qt Help and Qt Sql, which a start that shows no help should not map. The program
// links nothing of the module and reaches its window through these two interfaces.

// A help window: the module's HelpWindow.
class HelpViewer : public QWidget
{
public:
    using QWidget::QWidget;

    // Brings the window up at the table of contents, showing the start page if no page is shown.
    virtual void showContents() = 0;
    // Brings the window up at the keyword index, ready for typing a keyword.
    virtual void showIndex() = 0;
    // Brings the window up at the contents, showing one page of the help (its file name, such
    // as "sources.html", with an optional "#heading").
    virtual void showTopic(const QString &page) = 0;
};

class HelpModule
{
public:
    virtual ~HelpModule() = default;
    // A help window on the given collection, owned by parent.
    virtual HelpViewer *createViewer(const QString &collectionFile, QWidget *parent) = 0;
};

// The version follows the viewer's functions (showTopic came with 2): a module of an older
// build is refused, not called past the end of its table of functions.
#define CartolanHelpModule_iid "com.brimvex.Cartolan.HelpModule/2"
Q_DECLARE_INTERFACE(HelpModule, CartolanHelpModule_iid)

inline const QString kHelpModule = QStringLiteral("cartolan-help");

// The compiled help collection in the folder of the running program.
inline QString helpCollectionPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cartolan.qhc");
}
