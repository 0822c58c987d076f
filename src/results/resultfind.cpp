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
