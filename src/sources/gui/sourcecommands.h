#pragma once

#include "sources/gui/frmsources.h"
#include "sources/sourcecatalog.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <memory>

class CommandWindow;
class QAction;
class QMenu;
class SearchEngine;
class SourcesModule;

// The window's side of sources: "S&ources..." in the S&earch menu, which opens the Sources
// window, and the sources a search asks. Before each search the catalog is read again and
// its enabled sources handed to the engine; the first search whose category a source serves
// loads the sources library (modules/libcartolan-sources.so: Qt Network, libxml2) through
// the module loader, so that a start, and every search of the services alone, maps none of
// it. The library then checks the formats' rules and makes the sources' adapters.
class SourceCommands : public QObject, private SourcesWindowHost
{
    Q_OBJECT

public:
    // Adds the command to the end of searchMenu.
    SourceCommands(CommandWindow *window, SearchEngine *engine, QMenu *searchMenu);
    ~SourceCommands() override;

    // How the window's help is shown at a page (the help window is the Help menu's).
    void setHelpOpener(std::function<void(const QString &page)> open) { m_openHelp = std::move(open); }

    void showSources();
    frmSources *sourcesWindow() const { return m_sourcesWindow; }
    const SourceCatalog &catalog() const { return m_catalog; }
    // The library, loaded on first use; null with *error saying why.
    SourcesModule *module(QString *error) override;
    bool moduleLoaded() const { return m_module != nullptr; }

private:
    // Before a search: the sources it may ask, and the library when it asks one.
    void prepareSearch();
    void followReport();

    UserPrompts *prompts() const override;
    QString lastSearchLine(const QString &id) const override;
    QString keywords() const override;
    QString category() const override;
    std::unique_ptr<ShopDetection> detection(QString *error) override;
    void showHelp(const QString &page) override;
    void sourcesChanged() override;

    CommandWindow *m_window;
    SearchEngine *m_engine;
    QAction *m_sourcesCommand = nullptr;
    SourceCatalog m_catalog;
    SourcesModule *m_module = nullptr;
    QPointer<frmSources> m_sourcesWindow;
    std::function<void(const QString &)> m_openHelp;
};
