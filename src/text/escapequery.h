#pragma once

#include <QString>

// Percent-encodes the query part of a text: everything after the first '?', or the whole
// text when it has none. Letters, digits and '%' stay; a space becomes '+'; every other
// character becomes '%' and two upper-case hex digits of its Windows-1252 code. An
// escape already in the text passes unchanged, so a whole link can be handed in.
// Used for the keywords of a search and for every rewritten result link.
void EscapeQuery(QString &text);
QString escapedQuery(const QString &text);
