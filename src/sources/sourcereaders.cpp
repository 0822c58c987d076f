/*
 * Brings a page to UTF-8 and hands it to the reader for the definition's format. read() converts
 * through toUtf8 first, so the readers deal with one encoding whatever the server sent. checkRule
 * stands apart: it tests a rule's form without needing a page. The functions share no state.
 */
#include "sources/sourcereaders.h"

#include "sources/libxmlpage.h"
#include "text/ansicodec.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <QStringList>

namespace SourceReaders {

namespace {

// The HTML standard looks for a page's <meta> charset in its first 1024 bytes.
constexpr qsizetype kMetaScanBytes = 1024;

QByteArray charsetParameter(const QByteArray &text)
{
    // The result is lower case, which the exact comparisons in isWestern and toUtf8 rely on. A
    // quoted name loses its quotes: charset="UTF-8" gives utf-8.
    const QByteArray lower = text.toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return QByteArray();
    qsizetype start = at + 8;
    while (start < lower.size() && (lower.at(start) == '"' || lower.at(start) == '\''))
        ++start;
    qsizetype end = start;
    while (end < lower.size()) {
        const char c = lower.at(end);
        if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_' || c == ':' || c == '.'))
            break;
        ++end;
    }
    return lower.mid(start, end - start);
}

QByteArray metaCharset(const QByteArray &head)
{
    const QByteArray lower = head.toLower();
    qsizetype from = 0;
    while (true) {
        const qsizetype meta = lower.indexOf("<meta", from);
        if (meta < 0)
            return QByteArray();
        const qsizetype end = lower.indexOf('>', meta);
        // A tag cut off by the end of the scanned bytes has no ">" and counts as naming no
        // charset.
        if (end < 0)
            return QByteArray();
        // Searching the whole tag finds both the charset attribute and the older form, where
        // "charset=" sits inside the content attribute. A tag without either, such as a viewport
        // one, is passed over.
        const QByteArray charset = charsetParameter(lower.mid(meta, end - meta));
        if (!charset.isEmpty())
            return charset;
        from = end;
    }
}

bool isWestern(const QByteArray &charset)
{
    // The labels the HTML standard reads as Windows-1252, a superset of ISO-8859-1.
    static const char *const labels[] = {"iso-8859-1", "iso8859-1", "latin1", "l1", "us-ascii",
                                         "ascii", "windows-1252", "cp1252", "x-cp1252",
                                         "iso_8859-1"};
    for (const char *label : labels) {
        if (charset == label)
            return true;
    }
    return false;
}

} // namespace

QByteArray toUtf8(const QByteArray &body, const QByteArray &contentType)
{
    QByteArray charset = charsetParameter(contentType);
    if (charset.isEmpty()) {
        // This has to precede the <meta> search: in UTF-16 each ASCII letter is paired with a zero
        // byte, so "<meta" would not be found.
        const std::optional<QStringConverter::Encoding> bom = QStringConverter::encodingForData(body);
        if (bom && *bom != QStringConverter::Utf8) {
            QStringDecoder decoder(*bom);
            return QString(decoder(body)).toUtf8();
        }
        charset = metaCharset(body.left(kMetaScanBytes));
    }
    // Handled before the general decoder so that the bytes 0x80 to 0x9F become Windows-1252
    // characters even under a Latin-1 label: 0x80 is "€", not a control character.
    if (isWestern(charset))
        return Ansi::toUnicode(body).toUtf8();
    // The byte-order mark is cut off so that the readers' text begins with the page itself.
    if (charset.isEmpty() || charset == "utf-8" || charset == "utf8")
        return body.startsWith("\xEF\xBB\xBF") ? body.mid(3) : body;
    QStringDecoder decoder(charset.constData());
    // Qt has no decoder for this name. The bytes go on unchanged, so the ASCII parts of the page,
    // its markup among them, can still be read.
    if (!decoder.isValid())
        return body;
    return QString(decoder(body)).toUtf8();
}

Reading read(const SourceDefinition &definition, const QByteArray &body,
             const QByteArray &contentType, const QUrl &page)
{
    const QByteArray utf8 = toUtf8(body, contentType);
    switch (definition.format) {
    case SourceDefinition::Format::SchemaOrg:
        return readSchemaOrg(definition, utf8, page);
    case SourceDefinition::Format::Html:
        return readHtml(definition, utf8, page);
    case SourceDefinition::Format::Json:
        return readJson(definition, utf8, page);
    }
    return Reading();
}

QString checkRule(SourceDefinition::Format format, const QString &rule)
{
    if (format == SourceDefinition::Format::Json) {
        // Splitting "offer..price" gives "offer", "" and "price", and the empty middle key is
        // refused, as is a leading or trailing dot. A wholly empty path is allowed.
        if (!rule.isEmpty() && rule.split(QLatin1Char('.')).contains(QString()))
            return QStringLiteral("key path error: an empty key");
        return QString();
    }
    if (format != SourceDefinition::Format::Html)
        return QString();
    if (rule.trimmed().isEmpty())
        return QStringLiteral("XPath error: empty expression");
    // The rule is compiled but not evaluated, so one accepted here can still fail on a page, for
    // instance by passing the operation limit.
    LibxmlPage::Context context = LibxmlPage::context(nullptr, kXPathOpLimit);
    QString error;
    if (!LibxmlPage::compile(context.get(), rule, &error))
        return QStringLiteral("XPath error: ") + error;
    return QString();
}

} // namespace SourceReaders
