#pragma once

#include <QString>

class ResultList;

// The first row, counting from the top, whose item text contains the search text ignoring
// case; -1 when no row does. The search text is trimmed of spaces first, so an empty or
// all-blank text matches the first row. Price and vendor are not searched.
int FindInResults(const ResultList &list, const QString &searchText);
