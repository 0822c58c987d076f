// The results-file reader on arbitrary bytes. Whatever it accepts must survive a save and a
// second open unchanged, except that a CR inside a field is saved as a space.

#include "fuzzing.h"

#include "files/resultsfile.h"
#include "results/resultlist.h"

#include <QBuffer>
#include <QSet>

namespace {

QList<ResultRow> savedForm(const QList<ResultRow> &rows)
{
    QList<ResultRow> out = rows;
    for (ResultRow &row : out) {
        for (QString *field : {&row.text, &row.key, &row.tag, &row.price, &row.vendor})
            field->replace(QLatin1Char('\r'), QLatin1Char(' '));
    }
    return out;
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
    QByteArray bytes(reinterpret_cast<const char *>(data), qsizetype(size));
    QBuffer file(&bytes);
    file.open(QIODevice::ReadOnly);
    ResultList list;
    ResultsFileError error;
    const bool ok = openResults(file, list, &error);

    check(ok == !error.isError(), "the result and the error disagree", error.text());
    if (!ok) {
        check(error.code == ResultsFileError::InputPastEnd || error.code == ResultsFileError::KeyNotUnique
                  || error.code == ResultsFileError::LineTooLong,
              "an unexpected error", error.text());
    }
    check(qsizetype(list.count()) * 5 <= bytes.count('\n') + 1, "more rows than records");
    QSet<QString> keys;
    for (const ResultRow &row : list.rows()) {
        for (const QString *field : {&row.text, &row.key, &row.tag, &row.price, &row.vendor})
            check(!field->contains(QLatin1Char('\n')), "a line break inside a field", *field);
        // The list refuses a second row with a key it holds; rows without a key may repeat.
        check(row.key.isEmpty() || !keys.contains(row.key), "a key twice in the list", row.key);
        keys.insert(row.key);
    }

    const QList<ResultRow> expected = savedForm(list.rows());
    // Keys that differ only by a CR and a space become one key when saved.
    QSet<QString> savedKeys;
    for (const ResultRow &row : expected) {
        if (!row.key.isEmpty() && savedKeys.contains(row.key))
            return 0;
        savedKeys.insert(row.key);
    }

    QByteArray saved;
    QBuffer out(&saved);
    out.open(QIODevice::WriteOnly);
    check(saveResults(list.rows(), out, &error), "saving failed", error.text());
    out.close();
    out.open(QIODevice::ReadOnly);
    ResultList reopened;
    check(openResults(out, reopened, &error), "the saved file does not open", error.text());
    check(reopened.rows() == expected, "the saved file reads back differently");
    return 0;
}
