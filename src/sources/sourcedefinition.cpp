/*
 * Turns a source's search_url template into the address of one result page, and gives each format
 * the name files use for it. The keywords are trimmed, turned into UTF-8 and percent-encoded byte
 * by byte before they replace {query}.
 */
#include "sources/sourcedefinition.h"

namespace {

// RFC 3986's unreserved characters stay as they are; a space is "+", as forms send it.
QString encodedKeywords(const QString &keywords)
{
    QString encoded;
    const QByteArray bytes = keywords.trimmed().toUtf8();
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')
            || byte == '-' || byte == '.' || byte == '_' || byte == '~') {
            encoded += QLatin1Char(c);
        } else if (byte == ' ') {
            encoded += QLatin1Char('+');
        } else {
            encoded += QStringLiteral("%%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        }
    }
    return encoded;
}

} // namespace

QString SourceDefinition::searchAddress(const QString &keywords, int page) const
{
    QString address = searchUrl;
    // The query goes in first: its braces become %7B and %7D, so keywords such as "{pageno}"
    // cannot be taken for the placeholder replaced next.
    address.replace(QLatin1String("{query}"), encodedKeywords(keywords));
    address.replace(QLatin1String("{pageno}"), QString::number(page));
    return address;
}

QString SourceDefinition::formatName(Format format)
{
    switch (format) {
    case Format::SchemaOrg:
        return QStringLiteral("schema.org");
    case Format::Html:
        return QStringLiteral("html");
    case Format::Json:
        return QStringLiteral("json");
    }
    return {};
}
