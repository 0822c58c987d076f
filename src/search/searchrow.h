#pragma once

#include <QList>
#include <QString>

#include <functional>

class SearchAdapter;

// One thing a search asks: a service of the category's dispatch row, or a source serving the
// category. A search asks a list of these, services first; the engine, both runs, the report
// and the watchdogs work on the list and its places in it, whatever its length, and nothing
// after the list is built asks which service a row is.
struct SearchRow
{
    // As the report shows it: a service's name, or a source's.
    QString name;
    bool source = false;
    // A service's step (AdapterFactory::Step), the number the dispatch table names it by; 0 for
    // a source.
    int step = 0;
    // A source's id (its file name without ".json"); empty for a service.
    QString sourceId;
    // Given up on by the watchdog while it is the last thing asked, the search is marked as
    // stopping at once and the watchdog is not armed again: iMall's way. Anything asked after
    // it is reached as after any other.
    bool stopsWhenLastGivenUp = false;
    // In turn, a service is asked on the engine's own adapter (nullptr: it is skipped, as
    // an empty place was before); a source, and every row asked at once, on a fresh adapter
    // from make, which the run owns.
    SearchAdapter *adapter = nullptr;
    // A fresh adapter for one search; nullptr when none can be made.
    std::function<SearchAdapter *()> make;
};

using SearchRows = QList<SearchRow>;
