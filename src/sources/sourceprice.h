#pragma once

#include <QString>

#include <optional>

// A source's price, as the list and the results file show it: the amount as a plain number
// with "." as its decimal point, no grouping, and the currency's ISO 4217 number of decimals
// ("11.05", "1299.00", "4399" for the yen), followed by the currency code after a space when
// it is not USD ("11.05 GBP").
//
// Shops write prices in many shapes: "$1,299.00", "1.299,00 €", "From £5", "10 - 20",
// "1 299,00". The first number in the text is read (a range's low end); in it, the last "."
// or "," followed by one or two final digits is the decimal point and every other "." ","
// or space is grouping.
namespace SourcePrice {

// An amount in the currency's smallest unit, with the number of decimals that unit has.
struct Amount
{
    qint64 minor = 0;
    int decimals = 2;
    QString currency = QStringLiteral("USD");
};

// The ISO 4217 minor-unit digits of a currency code (2 when the code is not one of those
// with 0 or 3).
int currencyDecimals(const QString &code);

// The most minor-unit digits a price text may be given in: no currency has more than three,
// and more would push a large price past what a qint64 of minor units holds.
constexpr int kMaxMinorDigits = 6;

// The first number of a shop's price text in currency's smallest unit. minorDigits: the
// text is itself in a smaller unit with that many digits ("1105" with 2 is 11.05). None
// when the text holds no number, minorDigits is outside 0 to kMaxMinorDigits, or when currency (trimmed, any case) is not a three-letter
// code.
std::optional<Amount> readShopPrice(const QString &text, const QString &currency,
                                    int minorDigits = 0);

// The price text of an amount: "11.05 GBP", "1299.00".
QString priceText(const Amount &amount);

// A shop's price text as the list shows it; a text that cannot be read is kept, trimmed.
QString listPrice(const QString &shopText, const QString &currency, int minorDigits = 0);

// The reverse: the amount and currency of a text listPrice wrote ("11.05 GBP", "1299.00").
// None for anything else, a kept shop text among them.
std::optional<Amount> readListPrice(const QString &text);

} // namespace SourcePrice
