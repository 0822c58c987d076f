#include "cli/clisources.h"

#include "cli/commandline.h"
#include "search/searchengine.h"
#include "sources/sourceadapter.h"
#include "sources/sourcereaders.h"

#include <QCoreApplication>
#include <QTextStream>

namespace CliSources {

void useLibraryRules()
{
    SourceCatalog::setRuleChecker(&SourceReaders::checkRule);
}

SourceCatalog loadCatalog(bool warn)
{
    useLibraryRules();
    SourceCatalog catalog;
    catalog.load();
    if (warn) {
        for (const SourceEntry &entry : catalog.entries()) {
            if (entry.isRefused())
                CommandLine::err() << QCoreApplication::applicationName() << ": " << entry.refusal.text() << Qt::endl;
        }
    }
    return catalog;
}

void setUp(SearchEngine &engine, const SourceCatalog &catalog)
{
    engine.setSources(catalog.enabledDefinitions());
    engine.setSourceAdapterMaker([](const SourceDefinition &definition) { return new SourceAdapter(definition); });
}

} // namespace CliSources
