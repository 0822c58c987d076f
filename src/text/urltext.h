#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Small helpers for the request paths the shopping services receive and the store links
// their pages carry. Requests are 8-bit text; search terms arrive percent-encoded with
// '+' for spaces.
namespace UrlText {

// The path without its query part ("/cgi-bin/shopfind" of "/cgi-bin/shopfind?q=x").
QByteArray route(const QByteArray &path);

// The value of key in a query whose fields are divided by separator, or nothing when the
// key is absent (isNull). Keys are compared exactly; the first occurrence wins.
QByteArray fieldValue(const QByteArray &query, const QByteArray &key, const QByteArray &separator);

// "+" becomes a space and %XX the byte XX; a '%' without two hex digits stays as it is.
// The bytes are Windows-1252 text.
QString decodeTerms(const QByteArray &encoded);

// The words of decoded search terms, split at white space.
QStringList keywords(const QByteArray &encodedTerms);

enum class HexCase { Upper, Lower };

// Percent-encodes every character except ASCII letters, digits and those in keep, with
// two hex digits of its Windows-1252 code.
QString percentEncoded(const QString &text, const char *keep, HexCase hexCase);

// The part of an http:// link after its scheme, and the host alone.
QString withoutScheme(const QString &link);
QString hostOf(const QString &link);

} // namespace UrlText
