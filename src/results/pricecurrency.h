#pragma once

#include <QLocale>
#include <QString>
#include <QStringView>

#include <cmath>

// A source writes a price that is not in dollars as its amount, one blank and the currency's
// ISO 4217 code: "11.05 GBP", "4399 JPY". The amount is a plain number with "." as its
// decimal point, whatever the user's locale. A dollar price, and every price of the four
// services, has no code.
//
// Inline, because the print module reads it too and links no part of the core.
inline const QString kDollarCurrency = QStringLiteral("USD");

namespace PriceCurrency {

constexpr int kCodeLength = 3;

inline bool isPlainAmount(QStringView amount)
{
    if (amount.startsWith(QLatin1Char('-')))
        amount = amount.mid(1);
    if (amount.isEmpty())
        return false;
    bool point = false;
    for (qsizetype i = 0; i < amount.size(); ++i) {
        const char16_t c = amount.at(i).unicode();
        if (c == u'.' && !point && i > 0 && i + 1 < amount.size())
            point = true;
        else if (c < u'0' || c > u'9')
            return false;
    }
    return true;
}

} // namespace PriceCurrency

// The code a price text ends with, or empty when it is not in that shape (a dollar price).
inline QString priceCurrencyCode(const QString &priceText)
{
    using namespace PriceCurrency;
    const qsizetype blank = priceText.size() - kCodeLength - 1;
    if (blank < 1 || priceText.at(blank) != QLatin1Char(' '))
        return QString();
    for (qsizetype i = blank + 1; i < priceText.size(); ++i) {
        const char16_t c = priceText.at(i).unicode();
        if (c < u'A' || c > u'Z')
            return QString();
    }
    if (!isPlainAmount(QStringView(priceText).left(blank)))
        return QString();
    return priceText.mid(blank + 1);
}

// The currency a price is in: its code, or USD when it names none.
inline QString priceCurrency(const QString &priceText)
{
    const QString code = priceCurrencyCode(priceText);
    return code.isEmpty() ? kDollarCurrency : code;
}

// The amount of a price text that ends with a code, read as a plain number; false (and 0)
// for a text without a code or whose amount does not fit a float.
inline bool readCodedAmount(const QString &priceText, float *amount)
{
    *amount = 0;
    if (priceCurrencyCode(priceText).isEmpty())
        return false;
    bool ok = false;
    const QStringView number =
        QStringView(priceText).left(priceText.size() - PriceCurrency::kCodeLength - 1);
    const float value = QLocale::c().toFloat(number, &ok);
    if (!ok || !std::isfinite(value))
        return false;
    *amount = value;
    return true;
}
