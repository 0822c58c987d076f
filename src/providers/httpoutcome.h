#pragma once

#include <QDateTime>
#include <QString>

// What a fetch over HTTP ended with, beyond what a socket's end can say: set by a source's
// adapter, read by the search report. A service's adapter leaves it at None.
struct HttpOutcome
{
    enum class Kind {
        None,             // nothing beyond the socket's own story
        HttpError,        // a status of 400 or more: httpStatus
        Resting,          // not asked: the shop asked us to rest until restingUntil
        CertificateError, // the TLS peer was not trusted: detail says why
        TooManyRedirects, // more than 5, or one from https to http
        PageTooLarge,     // over 16 MiB, before or after decompression
        NothingMatched,   // the page arrived, but its rules matched nothing
        RuleError,        // a rule failed on the page (XPath bound hit, ...): detail
    };

    Kind kind = Kind::None;
    int httpStatus = 0;
    QDateTime restingUntil;
    QString detail;
    // An HTTP status line arrived (4xx and 5xx included).
    bool reached = false;
};
