#include "sources/sourceprice.h"

#include <QStringList>

#include <algorithm>
#include <limits>

namespace SourcePrice {

namespace {

const QString kDefaultCurrency = QStringLiteral("USD");

// ISO 4217 currencies whose minor unit is not two digits.
struct CurrencyDigits
{
    const char *code;
    int decimals;
};
const CurrencyDigits kCurrencyDigits[] = {
    {"BIF", 0}, {"CLP", 0}, {"DJF", 0}, {"GNF", 0}, {"ISK", 0}, {"JPY", 0}, {"KMF", 0},
    {"KRW", 0}, {"PYG", 0}, {"RWF", 0}, {"UGX", 0}, {"UYI", 0}, {"VND", 0}, {"VUV", 0},
    {"XAF", 0}, {"XOF", 0}, {"XPF", 0},
    {"BHD", 3}, {"IQD", 3}, {"JOD", 3}, {"KWD", 3}, {"LYD", 3}, {"OMR", 3}, {"TND", 3},
};

// Digits beyond these overflow a qint64 of minor units long before any real price.
constexpr int kMaxDigits = 15;

bool isGroupSpace(QChar c)
{
    return c == QLatin1Char(' ') || c == QChar(0x00A0) || c == QChar(0x202F)
        || c == QChar(0x2009) || c == QLatin1Char('\'');
}

bool isSeparator(QChar c)
{
    return c == QLatin1Char('.') || c == QLatin1Char(',') || isGroupSpace(c);
}

qint64 power10(int n)
{
    qint64 p = 1;
    while (n-- > 0)
        p *= 10;
    return p;
}

// The first number of text: its digits and where its decimal point falls (the number of
// digits after it).
struct Number
{
    QString digits;
    int fraction = 0;
};

std::optional<Number> firstNumber(const QString &text)
{
    qsizetype start = 0;
    while (start < text.size() && !text.at(start).isDigit())
        ++start;
    if (start == text.size())
        return std::nullopt;
    // The number runs on while a digit follows each separator.
    qsizetype end = start;
    while (end < text.size()) {
        const QChar c = text.at(end);
        if (c.isDigit()) {
            ++end;
        } else if (isSeparator(c) && end + 1 < text.size() && text.at(end + 1).isDigit()) {
            ++end;
        } else {
            break;
        }
    }
    const QString token = text.mid(start, end - start);
    Number number;
    qsizetype point = -1;
    for (qsizetype i = token.size() - 1; i >= 0; --i) {
        if (!token.at(i).isDigit()) {
            const QChar c = token.at(i);
            const qsizetype after = token.size() - 1 - i;
            if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && after >= 1 && after <= 2)
                point = i;
            break;
        }
    }
    for (qsizetype i = 0; i < token.size(); ++i) {
        const QChar c = token.at(i);
        if (c.isDigit())
            number.digits.append(QChar(QLatin1Char(static_cast<char>('0' + c.digitValue()))));
    }
    if (point >= 0)
        number.fraction = int(token.size() - 1 - point);
    // Leading zeros carry nothing and would count against the digit limit.
    while (number.digits.size() > number.fraction + 1 && number.digits.startsWith(QLatin1Char('0')))
        number.digits.remove(0, 1);
    if (number.digits.size() > kMaxDigits)
        return std::nullopt;
    return number;
}

QString normalCode(const QString &currency)
{
    const QString code = currency.trimmed().toUpper();
    return code.isEmpty() ? kDefaultCurrency : code;
}

// Only a code can follow the amount: a page's "€" or "US dollars" there would make a text
// that reads as no price, and a line break in it would split the list's line.
bool isCode(const QString &code)
{
    return code.size() == 3
        && std::all_of(code.begin(), code.end(), [](QChar c) { return c >= QLatin1Char('A') && c <= QLatin1Char('Z'); });
}

} // namespace

int currencyDecimals(const QString &code)
{
    for (const CurrencyDigits &row : kCurrencyDigits) {
        if (code.compare(QLatin1String(row.code), Qt::CaseInsensitive) == 0)
            return row.decimals;
    }
    return 2;
}

std::optional<Amount> readShopPrice(const QString &text, const QString &currency, int minorDigits)
{
    const std::optional<Number> number = firstNumber(text);
    if (!number || minorDigits < 0 || minorDigits > kMaxMinorDigits)
        return std::nullopt;
    Amount amount;
    amount.currency = normalCode(currency);
    if (!isCode(amount.currency))
        return std::nullopt;
    amount.decimals = currencyDecimals(amount.currency);
    const qint64 value = number->digits.toLongLong();
    // value is the amount times 10^scale; the list wants it times 10^decimals.
    const int scale = number->fraction + minorDigits;
    if (scale <= amount.decimals) {
        amount.minor = value * power10(amount.decimals - scale);
    } else {
        const qint64 divisor = power10(scale - amount.decimals);
        amount.minor = (value + divisor / 2) / divisor;
    }
    // The list's text has a digit for every minor unit, and its reader takes no more.
    if (amount.minor >= power10(kMaxDigits))
        return std::nullopt;
    return amount;
}

QString priceText(const Amount &amount)
{
    QString text;
    if (amount.decimals == 0) {
        text = QString::number(amount.minor);
    } else {
        const qint64 unit = power10(amount.decimals);
        const qint64 whole = amount.minor / unit;
        const qint64 part = amount.minor % unit;
        text = QString::number(whole) + QLatin1Char('.')
            + QStringLiteral("%1").arg(part, amount.decimals, 10, QLatin1Char('0'));
    }
    if (amount.currency != kDefaultCurrency)
        text += QLatin1Char(' ') + amount.currency;
    return text;
}

QString listPrice(const QString &shopText, const QString &currency, int minorDigits)
{
    const std::optional<Amount> amount = readShopPrice(shopText, currency, minorDigits);
    return amount ? priceText(*amount) : shopText.simplified();
}

std::optional<Amount> readListPrice(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '));
    if (parts.size() > 2 || parts.first().isEmpty())
        return std::nullopt;
    Amount amount;
    if (parts.size() == 2) {
        const QString &code = parts.at(1);
        if (!isCode(code) || code == kDefaultCurrency)
            return std::nullopt;
        amount.currency = code;
    }
    amount.decimals = currencyDecimals(amount.currency);
    const QString &number = parts.first();
    const qsizetype point = number.indexOf(QLatin1Char('.'));
    const qsizetype fraction = point < 0 ? 0 : number.size() - point - 1;
    if (fraction != amount.decimals || (amount.decimals > 0 && point <= 0))
        return std::nullopt;
    QString digits = number;
    if (point >= 0)
        digits.remove(point, 1);
    if (digits.isEmpty() || digits.size() > kMaxDigits)
        return std::nullopt;
    for (QChar c : digits) {
        if (!c.isDigit() || c.unicode() > '9')
            return std::nullopt;
    }
    amount.minor = digits.toLongLong();
    Q_ASSERT(amount.minor <= std::numeric_limits<qint64>::max() / 10);
    return amount;
}

} // namespace SourcePrice
