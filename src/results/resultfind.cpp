/*
 * Searches the item texts of a result list row by row, either from the top or onward from a given
 * row with wrap-around, and leaves the list unchanged.
 */
#include "results/resultfind.h"

#include "results/resultlist.h"
#include "text/trimspaces.h"

int FindInResults(const ResultList &list, const QString &searchText)
{
    const QString wanted = Text::trimSpaces(searchText);
    for (int i = 0; i < list.count(); ++i) {
        if (list.row(i).text.contains(wanted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}

int FindNextInResults(const ResultList &list, const QString &searchText, int afterRow)
{
    const QString wanted = Text::trimSpaces(searchText);
    const int count = list.count();
    const bool inList = afterRow >= 0 && afterRow < count;
    const int first = inList ? afterRow + 1 : 0;
    const int looked = inList ? count - 1 : count;
    for (int i = 0; i < looked; ++i) {
        // With five rows and afterRow 3, first is 4 and looked is 4, giving rows 4, 0, 1, 2. An
        // empty list never gets here, so count is not zero.
        const int row = (first + i) % count;
        if (list.row(row).text.contains(wanted, Qt::CaseInsensitive))
            return row;
    }
    return -1;
}
