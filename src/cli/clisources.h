#pragma once

#include "sources/sourcecatalog.h"

#include <QList>
#include <QString>
#include <QStringList>

class SearchAdapter;
class SearchEngine;

// The sources as the command-line programs use them: the catalog checked with the sources
// library's rules, and the library's adapters for the engine. The window loads the same
// library as a module instead.
namespace CliSources {

// The standard folders' catalog, loaded with the library's rule check (libxml2's: an XPath
// that does not compile is refused); its refusals are
// written to standard error when warn is set, so that a broken file is not passed over in
// silence.
SourceCatalog loadCatalog(bool warn);

// A source's adapter from the library.
SearchAdapter *makeAdapter(const SourceDefinition &definition);

// The engine asks the catalog's enabled sources through the library's adapters.
void setUp(SearchEngine &engine, const SourceCatalog &catalog);

// "--only a,b" (the option given once or more) as names into *names; the usage error when
// it names nothing, or a name that is neither a service's nor one of sources' ids or names.
QString readOnly(const QStringList &values, const QList<SourceDefinition> &sources, QStringList *names);

} // namespace CliSources
