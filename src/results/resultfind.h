#pragma once

#include <QString>

class ResultList;

// The first row, counting from the top, whose item text contains the search text ignoring
// case; -1 when no row does. The search text is trimmed of spaces first, so an empty or
// all-blank text matches the first row. Price and vendor are not searched.
int FindInResults(const ResultList &list, const QString &searchText);

// The next row after afterRow whose item text contains the search text (trimmed, ignoring
// case), going on from the top after the last row; the row afterRow itself is not another
// hit. With afterRow outside the list every row is looked at, from the top. -1 when no
// other row holds the text.
int FindNextInResults(const ResultList &list, const QString &searchText, int afterRow);
