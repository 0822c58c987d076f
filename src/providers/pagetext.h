#pragma once

#include <QByteArray>

// Text helpers for reading result pages. Pages are 8-bit text; every marker search
// ignores letter case (ASCII), positions are 1-based and 0 means "not found". A search
// from a position includes that position. A start before position 1 is a failed search
// (0), which the parsers treat like a missing marker.
namespace PageText {

int find(const QByteArray &text, const QByteArray &marker, int from = 1);
// Case-sensitive variant, for the few markers that must match exactly.
int findExact(const QByteArray &text, const QByteArray &marker, int from = 1);

// Characters from position a up to, not including, position b (1-based), untrimmed.
QByteArray mid(const QByteArray &text, int a, int b);
// The same, with leading and trailing spaces removed.
QByteArray between(const QByteArray &text, int a, int b);
// The first n characters (all of them when shorter).
QByteArray left(const QByteArray &text, int n);

// Removes leading and trailing spaces only (tabs and line breaks stay).
QByteArray trimSpaces(const QByteArray &text);

// Every character whose code is below 32 or above 122 becomes a space, then the text is
// trimmed. keepLinkCharacters leaves '{', '|', '}' and '~' alone: links need them.
void CleanText(QByteArray &text, bool keepLinkCharacters = false);
QByteArray cleaned(const QByteArray &text, bool keepLinkCharacters = false);

// In each space-separated word the first character upper case, the others lower case.
QByteArray properCase(const QByteArray &text);

// Percent-encodes the query part of a request path in place: after the first '?' (or from
// the start without one) a space becomes '+', letters, digits, '+', '&', '=' and '%' stay,
// anything else becomes '%' and two upper-case hex digits.
void EncodeQuery(QByteArray &path);

} // namespace PageText
