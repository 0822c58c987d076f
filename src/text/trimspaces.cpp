/*
 * Trims spaces from both ends with one template shared by the QString and the QByteArray version.
 */
#include "text/trimspaces.h"

namespace {

template<typename Text, typename Char>
Text trimmed(const Text &text, Char space)
{
    // In a text of spaces only, first reaches last and the result is empty.
    qsizetype first = 0;
    qsizetype last = text.size();
    while (first < last && text.at(first) == space)
        ++first;
    while (last > first && text.at(last - 1) == space)
        --last;
    return text.mid(first, last - first);
}

} // namespace

namespace Text {

QString trimSpaces(const QString &text)
{
    return trimmed(text, QLatin1Char(' '));
}

QByteArray trimSpaces(const QByteArray &text)
{
    return trimmed(text, ' ');
}

} // namespace Text
