/*
 * Ties the source catalog to the search engine for programs without a window. The catalog is
 * loaded first; setUp() then hands the engine its enabled definitions and makeAdapter() as the
 * callback that builds their adapters. The same definitions can be given to readOnly(), which
 * checks --only against them and the built-in services.
 */
#include "cli/clisources.h"

#include "cli/commandline.h"
#include "providers/adapterfactory.h"
#include "search/searchengine.h"
#include "sources/sourceadapter.h"
#include "sources/sourcereaders.h"

#include <QCoreApplication>
#include <QTextStream>

namespace CliSources {

SourceCatalog loadCatalog(bool warn)
{
    // The checker is static, so it holds for the whole class, and it is set before load() so the
    // rules can be checked there.
    SourceCatalog::setRuleChecker(&SourceReaders::checkRule);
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

SearchAdapter *makeAdapter(const SourceDefinition &definition)
{
    return new SourceAdapter(definition);
}

void setUp(SearchEngine &engine, const SourceCatalog &catalog)
{
    engine.setSources(catalog.enabledDefinitions());
    engine.setSourceAdapterMaker(&makeAdapter);
}

QString readOnly(const QStringList &values, const QList<SourceDefinition> &sources, QStringList *names)
{
    names->clear();
    for (const QString &value : values) {
        // "a, b" followed by a second "c" gives a, b and c; blank pieces are dropped, so "," alone
        // names nothing.
        for (const QString &name : value.split(QLatin1Char(','))) {
            if (!name.trimmed().isEmpty())
                names->append(name.trimmed());
        }
    }
    if (names->isEmpty())
        return QStringLiteral("--only takes the names of services or sources");
    const QStringList unknown = SearchEngine::unknownNames(*names, sources);
    if (unknown.isEmpty())
        return QString();
    QStringList services;
    for (const AdapterFactory::Row &row : AdapterFactory::rows())
        services.append(QLatin1String(row.name));
    QStringList ids;
    for (const SourceDefinition &source : sources)
        ids.append(source.id);
    // Joining with quotes inside the separator turns x and y into "x", "y".
    return QStringLiteral("--only: no service or source is named \"%1\"; the services are: %2%3")
        .arg(unknown.join(QStringLiteral("\", \"")), services.join(QStringLiteral(", ")),
             ids.isEmpty() ? QString() : QStringLiteral("; the sources: ") + ids.join(QStringLiteral(", ")));
}

} // namespace CliSources
