/*
 * Makes outside text fit for a single line in two ways: printable shows control characters as
 * escapes and limits the length, while oneLine replaces them with spaces.
 */
#include "text/printabletext.h"

namespace Text {

namespace {

const QString kEllipsis = QStringLiteral("...");

QString escaped(QChar c)
{
    switch (c.unicode()) {
    case '\n':
        return QStringLiteral("\\n");
    case '\r':
        return QStringLiteral("\\r");
    case '\t':
        return QStringLiteral("\\t");
    default:
        break;
    }
    if (c.unicode() < 0x100)
        return QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
    return QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
}

// Control characters, and the Unicode line and paragraph separators that some viewers
// break lines at.
bool needsEscape(QChar c)
{
    const QChar::Category category = c.category();
    return category == QChar::Other_Control || category == QChar::Separator_Line
        || category == QChar::Separator_Paragraph;
}

} // namespace

QString printable(const QString &text, int maxLength)
{
    QString out;
    out.reserve(qMin<qsizetype>(text.size(), maxLength) + kEllipsis.size());
    for (const QChar c : text) {
        // Stopping just past the limit spares a long text from being walked to its end, yet still
        // shows that it was too long. With a limit of 10, twelve plain letters stop at 11 and are
        // cut to 7 plus "...".
        if (out.size() > maxLength)
            break;
        if (needsEscape(c))
            out += escaped(c);
        else
            out += c;
    }
    if (out.size() > maxLength)
        out = out.left(qMax(0, maxLength - int(kEllipsis.size()))) + kEllipsis;
    return out;
}

QString oneLine(QString text)
{
    for (QChar &c : text) {
        // Each character is replaced by exactly one space, so the length stays the same and runs
        // of spaces remain.
        if (c.category() == QChar::Other_Control)
            c = QLatin1Char(' ');
    }
    return text;
}

} // namespace Text
