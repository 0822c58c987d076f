#pragma once

// The bench's table: one line a figure, naming its target.

#include <QList>
#include <QString>

#include <algorithm>
#include <cstdio>

// A row without a target is a figure only.
inline void row(const char *what, const QString &value, const char *target, bool met)
{
    std::printf("%-46s %22s   %-28s %s\n", what, qPrintable(value), target,
                *target == 0 ? "" : met ? "met" : "NOT MET");
    std::fflush(stdout);
}

inline double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values.at(values.size() / 2);
}
