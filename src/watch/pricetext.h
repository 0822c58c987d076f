#pragma once

#include <QString>

#include <optional>

// The services send a price as text, in whatever shape their pages use. A watch keeps that
// text as it came and, when it reads as an amount of dollars, the amount in cents, so that
// prices can be compared and charted. Accepted: an optional "$", digits (with or without
// thousands commas in groups of three) and up to two decimals, e.g. "19.99", "$1,299.00",
// "5". Anything else ("Call for price", "1.2.3", "-4") has no amount.
std::optional<qint64> priceCents(const QString &text);

// Cents as a plain dollar amount: 129900 gives "1299.00".
QString centsText(qint64 cents);
// The same with its currency sign, as people read a price: 238 gives "$2.38".
QString dollarText(qint64 cents);
