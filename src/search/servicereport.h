#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What one shopping service did in the last search, and the one-line text the window's
// tooltip, its report dialog and cartolan-search show for it.
struct ServiceOutcome
{
    enum class Result {
        Offers,     // it answered with offers
        NoOffers,   // it answered, but with no offers
        NoConnection, // it could not be reached; error holds why
        MovedOn,    // the watchdog gave up waiting for it
        Stopped,    // the user stopped the search before it was done
        NotAsked,   // it does not serve the category, so no request went out
        ConnectionReset, // the connection was reset before any offer came
        NotUnderstood,   // its page ended, but no offer could be read from it
    };

    // How its page ended, when not as a whole page (see SearchAdapter::PageEnd).
    enum class PageEnd { Whole, Reset, NotUnderstood, Cut };

    QString service;
    Result result = Result::NotAsked;
    // The first error text the service's adapter reported, if any.
    QString error;
    int offersReported = 0;
    // Offers that went into the list; the others were duplicates of offers already there.
    int offersPlaced = 0;
    // From the service's start to its end.
    qint64 elapsedMs = 0;
    qint64 bytesReceived = 0;
    // The allowance that ran out, for MovedOn; overall when it was the service's whole
    // allowance rather than the one for its next item.
    int allowanceMs = 0;
    bool overallAllowance = false;
    PageEnd pageEnd = PageEnd::Whole;
    // The size of the page that did not end whole.
    qint64 pageBytes = 0;

    // e.g. "ShopFind: 12 offers (10 new) in 0.8 s". Texts from outside (the error, which may
    // hold a host setting) have their control characters escaped and are kept short.
    QString line() const;
    // A short fixed name of the result for machine-readable output, e.g. "moved on".
    static QString resultName(Result result);

    bool operator==(const ServiceOutcome &other) const;
};

using SearchReport = QList<ServiceOutcome>;

// The lines of every service, in the report's order.
QStringList reportLines(const SearchReport &report);

// Seconds with one decimal, whole ones too, so every line reads alike: "0.8", "20.0".
QString secondsText(qint64 ms);
