/*
 * Converts the keyword history between its stored text and a list, with a carriage return closing
 * each entry.
 */
#include "search/keywordhistory.h"

namespace KeywordHistory {

QStringList parse(const QString &stored)
{
    QStringList entries;
    qsizetype start = 0;
    while (entries.size() < kLoadLimit) {
        // Without a closing carriage return nothing is taken: "a", return, "b" gives only "a".
        const qsizetype cr = stored.indexOf(QChar(13), start);
        if (cr < 0)
            break;
        entries.append(stored.mid(start, cr - start));
        start = cr + 1;
    }
    return entries;
}

QString serialize(const QStringList &entries)
{
    QString out;
    for (const QString &entry : entries) {
        if (entry.trimmed().isEmpty())
            continue;
        out += entry;
        out += QChar(13);
    }
    return out;
}

} // namespace KeywordHistory
