// A shop's price text read with a currency and a minor-unit count from the input: a price
// that is read is written in the list's form, and that form reads back to the same amount;
// one that is not is kept as its text. The list's own reader accepts only what it writes.

#include "sourcepage.h"

#include "sources/sourceprice.h"

namespace {

bool sameAmount(const SourcePrice::Amount &a, const SourcePrice::Amount &b)
{
    return a.minor == b.minor && a.decimals == b.decimals && a.currency == b.currency;
}

QString describe(const QString &text, const QString &currency, int minorDigits)
{
    return QStringLiteral("\"%1\" in \"%2\", %3 minor digits").arg(text, currency).arg(minorDigits);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::startApplication();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    using Fuzzing::check;
    using namespace SourcePrice;
    FuzzedDataProvider input(data, size);
    const int minorDigits = input.ConsumeIntegralInRange<int>(-1, 9);
    const QString currency = QString::fromStdString(input.ConsumeRandomLengthString(16));
    const QString text = QString::fromStdString(input.ConsumeRemainingBytesAsString());
    const QString what = describe(text, currency, minorDigits);

    const std::optional<Amount> amount = readShopPrice(text, currency, minorDigits);
    const QString listed = listPrice(text, currency, minorDigits);
    if (amount) {
        check(amount->minor >= 0, "a negative amount", what);
        check(amount->decimals == currencyDecimals(amount->currency), "decimals not the currency's", what);
        check(listed == priceText(*amount), "the list's text is not the amount's", what);
        const std::optional<Amount> back = readListPrice(listed);
        check(back && sameAmount(*back, *amount), "the list's text does not read back", what + QStringLiteral(" -> ") + listed);
    } else {
        check(listed == text.simplified(), "an unread price not kept as its text", what);
    }
    if (Fuzzing::isOneLineText(text))
        check(Fuzzing::isOneLineText(listed), "control characters in the list's text", what);

    // Any text at all, as a results file or a watch's store might hold it.
    if (const std::optional<Amount> stored = readListPrice(text)) {
        check(stored->minor >= 0, "a negative stored amount", text);
        const std::optional<Amount> again = readListPrice(priceText(*stored));
        check(again && sameAmount(*again, *stored), "a stored price does not read back", text);
    }
    return 0;
}
