#pragma once

#include <QString>
#include <QStringList>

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

// A price with its currency: the amount in the currency's smallest unit (cents for the
// dollar and the pound) and its ISO 4217 code.
struct PriceAmount
{
    qint64 cents = 0;
    QString currency;
};

// What a received or stored price text holds: the services' dollar prices in the shapes
// priceCents() reads, and a source's amount with its code after it ("11.05 GBP"). None for
// a text without an amount.
std::optional<PriceAmount> readPrice(const QString &text);

// A price as people read it: "$2.38" in dollars, "11.05 GBP" in another currency, and the
// bare amount when the currency is not known yet.
QString moneyText(qint64 cents, const QString &currency);

// An amount alone, with the decimals of its currency: 2000 in "JPY" gives "2000", in "GBP" or
// "" (not known yet) "20.00".
QString amountText(qint64 minor, const QString &currency);

// A target price as a person writes it: "20" (named false: in the watch's own currency),
// "$19.99", "20 GBP" or "1500 jpy", the amount in that currency's smallest unit. own: the
// watch's currency; before its first price a bare amount is read with two decimals, and
// bareTargetIn() gives it the currency's own once that is known.
std::optional<PriceAmount> readTargetPrice(const QString &text, bool *named, const QString &own = QString());

// A bare target read before the watch had a currency (two decimals), in currency's smallest
// unit: 2000 ("20") is 20 in yen and 20000 in dinars.
qint64 bareTargetIn(qint64 twoDecimals, const QString &currency);

// Currencies in the order a watch tells them: its own (first) before the others, then by code.
void sortCurrencies(QStringList *codes, const QString &first);
