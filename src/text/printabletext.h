#pragma once

#include <QString>

namespace Text {

// A text from outside (a host setting, a server's error) made fit for a one-line message:
// control characters shown escaped ("\n", "\t", "\x01", "\u2028"), so a line break in a
// setting cannot split a line-per-item report, and a text longer than maxLength characters
// cut to that length, ending in "...".
QString printable(const QString &text, int maxLength);

} // namespace Text
