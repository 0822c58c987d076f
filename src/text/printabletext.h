#pragma once

#include <QString>

namespace Text {

// A text from outside (a host setting, a server's error) made fit for a one-line message:
// control characters shown escaped ("\n", "\t", "\x01", "\u2028"), so a line break in a
// setting cannot split a line-per-item report, and a text longer than maxLength characters
// cut to that length, ending in "...".
QString printable(const QString &text, int maxLength);

// The text with its tabs, line breaks and other control characters as spaces, for a text from
// outside (a shop's page, a source file) that goes into a line of output or a message as it
// reads, rather than escaped.
QString oneLine(QString text);

} // namespace Text
