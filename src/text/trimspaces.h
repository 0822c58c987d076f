#pragma once

#include <QByteArray>
#include <QString>

namespace Text {

// Removes leading and trailing spaces only: a tab or a line break is part of the text.
// Keywords, the Find box and page fields have always been trimmed this way.
QString trimSpaces(const QString &text);
QByteArray trimSpaces(const QByteArray &text);

} // namespace Text
