/*
 * Converts between price texts and whole amounts in a currency's smallest unit. Reading tries the
 * strict dollar shape first and falls back on SourcePrice for texts that carry another currency.
 * Writing takes the number of decimals from the currency. A text that does not fit gives nullopt,
 * so a caller can tell "no amount" from zero.
 */
#include "watch/pricetext.h"

#include "sources/sourceprice.h"

#include <QRegularExpression>

#include <algorithm>

std::optional<qint64> priceCents(const QString &text)
{
    // Twelve whole digits at most: far beyond any offer, and far from overflowing.
    static const QRegularExpression pattern(
        QStringLiteral("^\\s*\\$?\\s*(\\d{1,3}(?:,\\d{3}){1,3}|\\d{1,12})(?:\\.(\\d{1,2}))?\\s*$"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        return std::nullopt;
    QString whole = match.captured(1);
    whole.remove(QLatin1Char(','));
    QString fraction = match.captured(2);
    // Pads the fraction to cents: "19.9" captures "9", becomes "90" and gives 1990; "5" captures
    // nothing, becomes "00" and gives 500.
    while (fraction.size() < 2)
        fraction.append(QLatin1Char('0'));
    return whole.toLongLong() * 100 + fraction.toLongLong();
}

QString centsText(qint64 cents)
{
    // The sign is taken off first because integer division drops it for small amounts: -5 / 100 is
    // 0, yet the text must be "-0.05".
    const QString sign = cents < 0 ? QStringLiteral("-") : QString();
    const qint64 magnitude = cents < 0 ? -cents : cents;
    return sign + QString::number(magnitude / 100) + QLatin1Char('.')
        + QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

QString dollarText(qint64 cents)
{
    return QStringLiteral("$") + centsText(cents);
}

std::optional<PriceAmount> readPrice(const QString &text)
{
    if (const std::optional<qint64> cents = priceCents(text))
        return PriceAmount{*cents, QStringLiteral("USD")};
    const std::optional<SourcePrice::Amount> amount = SourcePrice::readListPrice(text);
    if (!amount)
        return std::nullopt;
    return PriceAmount{amount->minor, amount->currency};
}

QString moneyText(qint64 cents, const QString &currency)
{
    if (currency.isEmpty())
        return centsText(cents);
    if (currency == QLatin1String("USD"))
        return dollarText(cents);
    return SourcePrice::priceText({cents, SourcePrice::currencyDecimals(currency), currency});
}

QString amountText(qint64 minor, const QString &currency)
{
    // priceText() names every currency but the dollar: as a dollar the amount stands alone.
    return SourcePrice::priceText({minor, SourcePrice::currencyDecimals(currency), QStringLiteral("USD")});
}

std::optional<PriceAmount> readTargetPrice(const QString &text, bool *named, const QString &own)
{
    static const QRegularExpression pattern(QStringLiteral("^(\\$)?\\s*([0-9][0-9.,]*)\\s*([A-Z]{3})?$"));
    const QRegularExpressionMatch match = pattern.match(text.trimmed().toUpper());
    // "$20 GBP" names two currencies and is refused. named is written once the shape fits, even if
    // the amount then proves unreadable.
    if (!match.hasMatch() || (match.hasCaptured(1) && match.hasCaptured(3)))
        return std::nullopt;
    *named = match.hasCaptured(1) || match.hasCaptured(3);
    const QString currency = match.hasCaptured(3) ? match.captured(3)
        : own.isEmpty() || match.hasCaptured(1)   ? QStringLiteral("USD")
                                                  : own;
    const std::optional<SourcePrice::Amount> amount = SourcePrice::readShopPrice(match.captured(2), currency);
    if (!amount)
        return std::nullopt;
    return PriceAmount{amount->minor, currency};
}

qint64 bareTargetIn(qint64 twoDecimals, const QString &currency)
{
    const int decimals = SourcePrice::currencyDecimals(currency);
    qint64 scale = 1;
    // Multiplies by ten for each decimal of difference from two. With no decimals the scale is
    // 100, so 1950 gives (1950 + 50) / 100 = 20 and 1949 gives 19.
    for (int d = std::min(decimals, 2); d < std::max(decimals, 2); ++d)
        scale *= 10;
    // Half a unit or more goes up, as the shops' prices are read.
    return decimals >= 2 ? twoDecimals * scale : (twoDecimals + scale / 2) / scale;
}

void sortCurrencies(QStringList *codes, const QString &first)
{
    std::sort(codes->begin(), codes->end(), [&first](const QString &a, const QString &b) {
        // When exactly one side is first, it wins; otherwise the codes decide. With first "GBP",
        // the order is GBP, EUR, USD.
        return (a == first) != (b == first) ? a == first : a < b;
    });
}
