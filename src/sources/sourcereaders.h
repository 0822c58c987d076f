#pragma once

#include "providers/offer.h"
#include "sources/sourcedefinition.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QUrl>

// The three ways a source's page is read into offers. Each reader is a pure function of the
// page's bytes, the address it came from and the definition, so it can run on any thread;
// it never fails loudly: what it could not read is said in its Reading.
namespace SourceReaders {

struct Reading
{
    QList<Offer> offers;
    // How many result nodes the rules matched (products for schema.org), and the text of the
    // first, for telling why a source found nothing.
    int matched = 0;
    QString firstNodeText;
    // A rule failed on this page (an XPath that hit its bound, a page that is not JSON):
    // no offers then.
    QString error;
};

// The page's bytes as UTF-8, decoded by the charset the Content-Type header names, else the
// page's byte-order mark or <meta> charset, else UTF-8. ISO-8859-1 is read as Windows-1252,
// as browsers do.
QByteArray toUtf8(const QByteArray &body, const QByteArray &contentType);

// The page read by the definition's format; body is as it arrived.
Reading read(const SourceDefinition &definition, const QByteArray &body,
             const QByteArray &contentType, const QUrl &page);

// The readers proper, on UTF-8 text.
Reading readSchemaOrg(const SourceDefinition &definition, const QByteArray &utf8, const QUrl &page);
Reading readHtml(const SourceDefinition &definition, const QByteArray &utf8, const QUrl &page);
Reading readJson(const SourceDefinition &definition, const QByteArray &utf8, const QUrl &page);

// Whether a rule of this format can be used: an empty text, or why not (libxml2's own
// words for an XPath that does not compile).
QString checkRule(SourceDefinition::Format format, const QString &rule);

// The bound on one XPath evaluation, in libxml2's operations: a rule that needs more is an
// error of the page, not a hang.
constexpr unsigned long kXPathOpLimit = 1000000;

} // namespace SourceReaders
