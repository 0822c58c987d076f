#include "print/printresults.h"

#include "results/pricecurrency.h"
#include "results/resultlist.h"

#include <QFont>
#include <QFontMetrics>
#include <QPageLayout>
#include <QPainter>
#include <QPen>
#include <QPrinter>

namespace {

const QString kTitle = QStringLiteral("Brimvex Cartolan Search Results");
const QString kFontFamily = QStringLiteral("Arial");
constexpr int kTitlePointSize = 24;
constexpr int kRowPointSize = 12;
const QString kVendorPrefix = QStringLiteral("     - ");
const QString kPricePrefix = QStringLiteral("     - $");
// A price that names its currency ("11.05 GBP") is printed as it is, without the dollar sign.
const QString kCodedPricePrefix = kVendorPrefix;
// The rule stops this far short of the paper's right edge, in 1/1440 inch.
constexpr int kRuleGapTwips = 25;
constexpr int kTwipsPerInch = 1440;

const QString kStartFailedText = QStringLiteral("The printer could not start the document");
const QString kNewPageFailedText = QStringLiteral("The printer could not start a new page");
const QString kEndFailedText = QStringLiteral("The printer could not finish the document");
const QString kAbortedText = QStringLiteral("The print job was cancelled");

// Writes lines top to bottom the way a line printer object does: each line sits below the
// last at the font's line spacing, and one that would cross the bottom of the printable area
// goes to the top of a new page. The new page is only started when something is drawn on it,
// so trailing empty lines never leave a blank last page.
class LineWriter
{
public:
    LineWriter(QPrinter &printer, QPainter &painter)
        : m_printer(printer)
        , m_painter(painter)
        , m_pageHeight(printer.height())
    {
    }

    void setFont(const QFont &font)
    {
        m_painter.setFont(font);
        m_metrics = QFontMetrics(font, &m_printer);
        m_lineHeight = m_metrics.lineSpacing();
        m_ascent = m_metrics.ascent();
    }

    // A line longer than the printable width ends in an ellipsis at the right margin: the
    // margins are where the printer cannot print, and a line cut off there would look whole.
    bool printLine(const QString &text)
    {
        // A page always takes at least one line, however tall the font.
        if (m_y > 0 && m_y + m_lineHeight > m_pageHeight)
            breakPage();
        if (!text.isEmpty()) {
            if (m_newPagePending && !m_printer.newPage())
                return false;
            m_newPagePending = false;
            m_painter.drawText(0, m_y + m_ascent, m_metrics.elidedText(text, Qt::ElideRight, m_printer.width()));
        }
        m_y += m_lineHeight;
        return true;
    }

    // Lines that belong together (an offer's) start on a new page when they would not all
    // fit on this one, unless they fill a page of their own anyway.
    void keepTogether(int lines)
    {
        if (m_y > 0 && m_y + lines * m_lineHeight > m_pageHeight)
            breakPage();
    }

    // A rule across the page at the current line position.
    void drawRule(int right)
    {
        m_painter.save();
        m_painter.setPen(QPen(Qt::black, 0));
        m_painter.drawLine(0, m_y, right, m_y);
        m_painter.restore();
    }

private:
    void breakPage()
    {
        m_y = 0;
        m_newPagePending = true;
    }

    QPrinter &m_printer;
    QPainter &m_painter;
    QFontMetrics m_metrics{QFont()};
    int m_pageHeight;
    int m_y = 0;
    int m_lineHeight = 0;
    int m_ascent = 0;
    bool m_newPagePending = false;
};

bool fail(QPrinter &printer, QPainter &painter, const QString &text, PrintResultsError *error)
{
    printer.abort();
    if (painter.isActive())
        painter.end();
    if (error) {
        error->code = PrintResultsError::PrinterError;
        error->description = text;
    }
    return false;
}

QString priceLine(const QString &price)
{
    return (priceCurrencyCode(price).isEmpty() ? kPricePrefix : kCodedPricePrefix) + price;
}

} // namespace

bool paintResults(QPrinter &printer, const QList<ResultRow> &rows,
                  const std::function<void()> &perRow, PrintResultsError *error)
{
    if (error)
        *error = PrintResultsError();
    // The document's title, which a PDF viewer and a print queue show.
    printer.setDocName(kTitle);
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(printer, painter, kStartFailedText, error);

    LineWriter writer(printer, painter);
    QFont font(kFontFamily, kTitlePointSize, QFont::Bold);
    // On paper too narrow for it (A5 with wide margins) the title gets smaller rather than
    // cut short.
    const int titleWidth = QFontMetrics(font, &printer).horizontalAdvance(kTitle);
    if (titleWidth > printer.width())
        font.setPointSizeF(kTitlePointSize * qreal(printer.width()) / titleWidth * 0.98);
    writer.setFont(font);
    writer.printLine(kTitle);

    // The rule is measured from the full paper width, margins included, but the painter's
    // origin is the printable area's left edge: it would run past the right margin by the
    // width of the left one. It stops at the right margin instead, or 25 units short of the
    // paper's edge where the margin is narrower than that.
    const int resolution = printer.resolution();
    const QPageLayout layout = printer.pageLayout();
    const int paperRight = layout.fullRectPixels(resolution).width() - layout.paintRectPixels(resolution).left();
    writer.drawRule(qMin(paperRight - kRuleGapTwips * resolution / kTwipsPerInch, printer.width() - 1));
    writer.printLine(QString());

    font.setPointSize(kRowPointSize);
    font.setBold(false);
    writer.setFont(font);
    for (const ResultRow &row : rows) {
        writer.keepTogether(3);
        const bool printed = writer.printLine(row.text)
                             && writer.printLine(kVendorPrefix + row.vendor)
                             && writer.printLine(priceLine(row.price))
                             && writer.printLine(QString());
        if (!printed)
            return fail(printer, painter, kNewPageFailedText, error);
        if (perRow)
            perRow();
        if (printer.printerState() == QPrinter::Aborted)
            return fail(printer, painter, kAbortedText, error);
    }

    if (!painter.end() || printer.printerState() == QPrinter::Error) {
        if (error) {
            error->code = PrintResultsError::PrinterError;
            error->description = kEndFailedText;
        }
        return false;
    }
    return true;
}
