#include "results/resultfind.h"

#include "results/resultlist.h"

namespace {

// Trimming removes spaces only; a tab or a line break is part of the text.
QString trimSpaces(const QString &text)
{
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == QLatin1Char(' '))
        ++first;
    while (last > first && text.at(last - 1) == QLatin1Char(' '))
        --last;
    return text.mid(first, last - first);
}

} // namespace

int FindInResults(const ResultList &list, const QString &searchText)
{
    const QString wanted = trimSpaces(searchText);
    for (int i = 0; i < list.count(); ++i) {
        if (list.row(i).text.contains(wanted, Qt::CaseInsensitive))
            return i;
    }
    return -1;
}
