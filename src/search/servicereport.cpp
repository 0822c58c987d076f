#include "search/servicereport.h"

namespace {

QString offersText(const ServiceOutcome &o)
{
    const QString noun = o.offersReported == 1 ? QStringLiteral("offer") : QStringLiteral("offers");
    return QStringLiteral("%1 %2 (%3 new)").arg(o.offersReported).arg(noun).arg(o.offersPlaced);
}

} // namespace

QString secondsText(qint64 ms)
{
    if (ms % 1000 == 0)
        return QString::number(ms / 1000);
    return QString::number(double(ms) / 1000.0, 'f', 1);
}

QString ServiceOutcome::line() const
{
    QString text;
    switch (result) {
    case Result::Offers:
        text = offersText(*this) + QStringLiteral(" in ") + secondsText(elapsedMs) + QStringLiteral(" s");
        break;
    case Result::NoOffers:
        text = QStringLiteral("no offers in ") + secondsText(elapsedMs) + QStringLiteral(" s");
        break;
    case Result::NoConnection:
        text = QStringLiteral("could not connect (") + error + QLatin1Char(')');
        break;
    case Result::MovedOn:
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
    }
    return QString();
}

bool ServiceOutcome::operator==(const ServiceOutcome &other) const
{
    return service == other.service && result == other.result && error == other.error
        && offersReported == other.offersReported && offersPlaced == other.offersPlaced
        && elapsedMs == other.elapsedMs && bytesReceived == other.bytesReceived
        && allowanceMs == other.allowanceMs;
}

QStringList reportLines(const SearchReport &report)
{
    QStringList lines;
    for (const ServiceOutcome &outcome : report)
        lines.append(outcome.line());
    return lines;
}
