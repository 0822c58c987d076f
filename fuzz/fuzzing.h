#pragma once

// What the fuzz targets share: the one QCoreApplication that the parsers' yields need, the
// checks that stop a run when an invariant breaks, and the page harness that feeds a page
// parser the way FetchPage does: the page grows by pieces of 1 to 256 bytes whose sizes the
// input chooses, the parser is called on every tenth piece while the page arrives, then
// repeatedly once the connection has closed, until it finishes or stops making progress.

#include <QByteArray>
#include <QCoreApplication>
#include <QString>

#include <fuzzer/FuzzedDataProvider.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace Fuzzing {

// Ends the run; libFuzzer keeps the input that led here.
[[noreturn]] inline void fail(const char *what, const QString &detail = QString())
{
    std::fprintf(stderr, "invariant broken: %s\n  %s\n", what, qPrintable(detail));
    std::abort();
}

inline void check(bool ok, const char *what, const QString &detail = QString())
{
    if (!ok)
        fail(what, detail);
}

inline void startApplication()
{
    static int argc = 1;
    static char name[] = "cartolan-fuzz";
    static char *argv[] = {name, nullptr};
    static QCoreApplication *app = new QCoreApplication(argc, argv);
    Q_UNUSED(app);
}

// Lets queued work run and deletes what was left for later, so nothing piles up between inputs.
inline void flushEvents()
{
    QCoreApplication::processEvents();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// No control characters: nothing below 32, no DEL.
inline bool isPlainText(const QString &text)
{
    for (const QChar c : text) {
        if (c.unicode() < 32 || c.unicode() == 127)
            return false;
    }
    return true;
}

inline bool isPlainText(const QByteArray &text)
{
    for (const char c : text) {
        const auto code = static_cast<unsigned char>(c);
        if (code < 32 || code == 127)
            return false;
    }
    return true;
}

// A page parser as FetchPage sees it, and what its reports counted during one call.
struct PageParser
{
    std::function<void(QByteArray &pageText, int &parsePos)> parse;
    std::function<bool()> finished;
    // The server has closed the connection: the page is complete.
    std::function<void()> closeConnection;
    int statuses = 0;
    int items = 0;
};

inline void feedPage(FuzzedDataProvider &input, PageParser &parser)
{
    QByteArray pageText;
    int parsePos = 1;

    const auto call = [&] {
        const QByteArray before = pageText;
        const int from = parsePos;
        const bool wasFinished = parser.finished();
        parser.statuses = 0;
        parser.items = 0;
        parser.parse(pageText, parsePos);
        const QString where = QStringLiteral("ParsePos %1 -> %2, page of %3 bytes")
                                  .arg(from)
                                  .arg(parsePos)
                                  .arg(pageText.size());
        check(pageText == before, "the parser changed the page", where);
        check(parsePos >= from, "ParsePos moved back", where);
        check(parsePos <= pageText.size() + 1, "ParsePos beyond the page", where);
        check(parser.statuses <= 1, "more than one item read in one call", where);
        check(parser.items <= parser.statuses, "an item reported without its status", where);
        check(parser.statuses == 0 || parsePos > from, "an item read without moving past it", where);
        check(!wasFinished || (parser.statuses == 0 && parsePos == from), "a finished parser went on", where);
    };

    for (int n = 0; input.remaining_bytes() > 0; ++n) {
        const int length = input.ConsumeIntegralInRange<int>(1, 256);
        const std::vector<char> piece = input.ConsumeBytes<char>(size_t(length));
        pageText.append(piece.data(), qsizetype(piece.size()));
        if (n % 10 == 0)
            call();
    }
    parser.closeConnection();
    // The drain loop; the real one waits for the watchdog when a call changes nothing.
    while (!parser.finished()) {
        const int from = parsePos;
        call();
        if (parsePos == from)
            break;
    }
    call();
}

} // namespace Fuzzing
