/*
 * Ties the Sources window and the search engine to one source catalog and one lazily loaded
 * library. A starting search runs prepareSearch, which rereads the catalog, hands its enabled
 * definitions to the engine and loads the library only if the engine would ask a source in the
 * current category. The window reaches the same catalog and library through the SourcesWindowHost
 * overrides, so a detection can also be what loads the library first.
 */
#include "sources/gui/sourcecommands.h"

#include "gui/commandwindow.h"
#include "gui/moduleloader.h"
#include "search/searchengine.h"
#include "sources/shopdetection.h"
#include "sources/sourcesmodule.h"

#include <QAction>
#include <QMenu>

SourceCommands::SourceCommands(CommandWindow *window, SearchEngine *engine, QMenu *searchMenu)
    : QObject(window->widget())
    , m_window(window)
    , m_engine(engine)
{
    setObjectName(QStringLiteral("SourceCommands"));
    using Row = CommandRow<SourceCommands>;
    static const Row rows[] = {
        {},
        {"mnuSESources", "S&ources...", Qt::Key_unknown, &SourceCommands::m_sourcesCommand,
         &SourceCommands::showSources},
    };
    addCommands(searchMenu, this, rows);

    // searchStarted comes before the engine builds the search's rows from its sources.
    connect(m_engine, &SearchEngine::searchStarted, this, &SourceCommands::prepareSearch);
    connect(m_engine, &SearchEngine::reportChanged, this, &SourceCommands::followReport);
}

// The window's parent is the command window's widget, not this object, so without the delete it
// would outlive m_catalog. The QPointer is null if the window is already gone, and deleting null
// does nothing.
SourceCommands::~SourceCommands()
{
    // The window reads this object's catalog: it goes first.
    delete m_sourcesWindow;
}

void SourceCommands::showSources()
{
    if (!m_sourcesWindow)
        m_sourcesWindow = new frmSources(&m_catalog, this, m_window->widget());
    else
        m_sourcesWindow->reload();
    // show() alone would leave a minimized window minimized.
    if (m_sourcesWindow->isMinimized())
        m_sourcesWindow->showNormal();
    else
        m_sourcesWindow->show();
    m_sourcesWindow->raise();
    m_sourcesWindow->activateWindow();
}

SourcesModule *SourceCommands::module(QString *error)
{
    if (m_module)
        return m_module;
    // A failed load leaves m_module null, so the next call tries again.
    m_module = loadModule<SourcesModule>(kSourcesModule, error);
    if (!m_module)
        return nullptr;
    // The two callbacks are stored outside this object, so they capture the library's pointer and
    // not this.
    SourcesModule *loaded = m_module;
    // From now on every catalog checks the rules as the library reads them (XPath).
    SourceCatalog::setRuleChecker([loaded](SourceDefinition::Format format, const QString &rule) {
        return loaded->checkRule(format, rule);
    });
    m_engine->setSourceAdapterMaker([loaded](const SourceDefinition &definition) {
        return loaded->createAdapter(definition);
    });
    // Loaded again only after the checker is set, so that the definitions held from now on have
    // passed it.
    m_catalog.load();
    if (m_sourcesWindow)
        m_sourcesWindow->reload();
    return m_module;
}

void SourceCommands::prepareSearch()
{
    m_catalog.load();
    m_engine->setSources(m_catalog.enabledDefinitions());
    if (m_module || !m_engine->asksSources(m_engine->category()))
        return;
    // Without the library the sources are not asked; the Sources window's Test says why.
    QString error;
    // module() has reloaded the catalog with the library's rule checks, so the definitions handed
    // over above are out of date and are replaced.
    if (module(&error))
        m_engine->setSources(m_catalog.enabledDefinitions());
    else
        qWarning("Sources are not asked: %s", qPrintable(error));
}

void SourceCommands::followReport()
{
    if (m_sourcesWindow)
        m_sourcesWindow->refreshLastSearch();
}

UserPrompts *SourceCommands::prompts() const
{
    return m_window->prompts();
}

QString SourceCommands::lastSearchLine(const QString &id) const
{
    // The report has one entry per row the search asked, in the rows' order.
    const SearchRows &rows = m_engine->rows();
    const SearchReport &report = m_engine->report();
    // Stops at the shorter of the two lists, as the report may not have an entry for each row.
    for (int i = 0; i < rows.size() && i < report.size(); ++i) {
        if (rows.at(i).source && rows.at(i).sourceId == id)
            return report.at(i).line();
    }
    return QString();
}

QString SourceCommands::keywords() const
{
    return m_engine->keywordText();
}

QString SourceCommands::category() const
{
    return m_engine->category();
}

std::unique_ptr<ShopDetection> SourceCommands::detection(QString *error)
{
    SourcesModule *loaded = module(error);
    if (!loaded)
        return nullptr;
    return std::unique_ptr<ShopDetection>(loaded->createDetection());
}

void SourceCommands::showHelp(const QString &page)
{
    if (m_openHelp)
        m_openHelp(page);
}

void SourceCommands::sourcesChanged()
{
    // A running search keeps the sources it started with; prepareSearch rereads the files before
    // the next one anyway.
    if (!m_engine->isRunning())
        m_engine->setSources(m_catalog.enabledDefinitions());
}
