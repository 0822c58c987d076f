#include "search/servicereport.h"

#include "text/printabletext.h"

namespace {

// Enough of an error text to say what went wrong; a 10 kB host setting is not repeated whole.
constexpr int kErrorTextLength = 120;

QString offersText(const ServiceOutcome &o)
{
    const QString noun = o.offersReported == 1 ? QStringLiteral("offer") : QStringLiteral("offers");
    return QStringLiteral("%1 %2 (%3 new)").arg(o.offersReported).arg(noun).arg(o.offersPlaced);
}

} // namespace

QString secondsText(qint64 ms)
{
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

namespace {

QString inSeconds(qint64 ms)
{
    return QStringLiteral(" in ") + secondsText(ms) + QStringLiteral(" s");
}

QString pageEndText(ServiceOutcome::PageEnd end, qint64 bytes)
{
    switch (end) {
    case ServiceOutcome::PageEnd::Reset:
        return QStringLiteral("connection reset after %1 bytes").arg(bytes);
    case ServiceOutcome::PageEnd::NotUnderstood:
        return QStringLiteral("page not understood (%1 bytes)").arg(bytes);
    case ServiceOutcome::PageEnd::Cut:
        return QStringLiteral("page cut at %1 MiB").arg(bytes / (1024 * 1024));
    case ServiceOutcome::PageEnd::Whole:
        break;
    }
    return QString();
}

} // namespace

QString ServiceOutcome::line() const
{
    QString text;
    switch (result) {
    case Result::Offers:
        switch (pageEnd) {
        case PageEnd::Whole:
            text = offersText(*this) + inSeconds(elapsedMs);
            break;
        case PageEnd::Cut: {
            // "12 offers, page cut at 16 MiB (12 new) in 3.2 s"
            const QString noun = offersReported == 1 ? QStringLiteral("offer") : QStringLiteral("offers");
            text = QStringLiteral("%1 %2, %3 (%4 new)")
                       .arg(offersReported)
                       .arg(noun, pageEndText(pageEnd, pageBytes))
                       .arg(offersPlaced)
                + inSeconds(elapsedMs);
            break;
        }
        case PageEnd::Reset:
        case PageEnd::NotUnderstood:
            text = offersText(*this) + QStringLiteral(", then ") + pageEndText(pageEnd, pageBytes);
            break;
        }
        break;
    case Result::NoOffers:
        text = QStringLiteral("no offers");
        if (pageEnd == PageEnd::Cut)
            text += QStringLiteral(", ") + pageEndText(pageEnd, pageBytes);
        text += inSeconds(elapsedMs);
        break;
    case Result::NoConnection:
        text = QStringLiteral("could not connect (") + Text::printable(error, kErrorTextLength) + QLatin1Char(')');
        break;
    case Result::ConnectionReset:
        text = pageEndText(PageEnd::Reset, pageBytes);
        break;
    case Result::NotUnderstood:
        text = pageEndText(PageEnd::NotUnderstood, pageBytes);
        break;
    case Result::MovedOn:
        if (overallAllowance)
            text = QStringLiteral("over the ") + secondsText(allowanceMs) + QStringLiteral(" s allowance");
        else
            text = QStringLiteral("no answer within ") + secondsText(allowanceMs) + QStringLiteral(" s");
        if (offersReported > 0)
            text = offersText(*this) + QStringLiteral(", then ") + text;
        break;
    case Result::Stopped:
        text = QStringLiteral("stopped by the user");
        if (offersReported > 0)
            text = offersText(*this) + QStringLiteral(", then ") + text;
        break;
    case Result::NotAsked:
        text = QStringLiteral("not asked for this category");
        break;
    }
    return service + QStringLiteral(": ") + text;
}

QString ServiceOutcome::resultName(Result result)
{
    switch (result) {
    case Result::Offers:
        return QStringLiteral("offers");
    case Result::NoOffers:
        return QStringLiteral("no offers");
    case Result::NoConnection:
        return QStringLiteral("could not connect");
    case Result::MovedOn:
        return QStringLiteral("moved on");
    case Result::Stopped:
        return QStringLiteral("stopped");
    case Result::NotAsked:
        return QStringLiteral("not asked");
    case Result::ConnectionReset:
        return QStringLiteral("connection reset");
    case Result::NotUnderstood:
        return QStringLiteral("page not understood");
    }
    return QString();
}

bool ServiceOutcome::operator==(const ServiceOutcome &other) const
{
    return service == other.service && result == other.result && error == other.error
        && offersReported == other.offersReported && offersPlaced == other.offersPlaced
        && elapsedMs == other.elapsedMs && bytesReceived == other.bytesReceived
        && allowanceMs == other.allowanceMs && overallAllowance == other.overallAllowance
        && pageEnd == other.pageEnd && pageBytes == other.pageBytes;
}

QStringList reportLines(const SearchReport &report)
{
    QStringList lines;
    for (const ServiceOutcome &outcome : report)
        lines.append(outcome.line());
    return lines;
}
