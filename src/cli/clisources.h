#pragma once

#include "sources/sourcecatalog.h"

#include <QList>

class SearchEngine;

// The sources as the command-line programs use them: the catalog checked with the sources
// library's rules, and the library's adapters for the engine. The window loads the same
// library as a module instead.
namespace CliSources {

// The catalog's rule check by libxml2 (an XPath that does not compile is refused); set once
// before the first catalog loads.
void useLibraryRules();

// The standard folders' catalog, loaded with the library's rules; its refusals are
// written to standard error when warn is set, so that a broken file is not passed over in
// silence.
SourceCatalog loadCatalog(bool warn);

// The engine asks the catalog's enabled sources through the library's adapters.
void setUp(SearchEngine &engine, const SourceCatalog &catalog);

} // namespace CliSources
