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
        const QFontMetrics metrics(font, &m_printer);
        m_lineHeight = metrics.lineSpacing();
        m_ascent = metrics.ascent();
    }

    bool printLine(const QString &text)
    {
        // A page always takes at least one line, however tall the font.
        if (m_y > 0 && m_y + m_lineHeight > m_pageHeight) {
            m_y = 0;
            m_newPagePending = true;
        }
        if (!text.isEmpty()) {
            if (m_newPagePending && !m_printer.newPage())
                return false;
            m_newPagePending = false;
            m_painter.drawText(0, m_y + m_ascent, text);
        }
        m_y += m_lineHeight;
        return true;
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
    QPrinter &m_printer;
    QPainter &m_painter;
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
    QPainter painter;
    if (!painter.begin(&printer))
        return fail(printer, painter, kStartFailedText, error);

    LineWriter writer(printer, painter);
    QFont font(kFontFamily, kTitlePointSize, QFont::Bold);
    writer.setFont(font);
    writer.printLine(kTitle);

    // The painter's origin is the printable area's left edge, but the rule is measured
    // from the full paper width, margins included.
    const int resolution = printer.resolution();
    const int paperWidth = printer.pageLayout().fullRectPixels(resolution).width();
    writer.drawRule(paperWidth - kRuleGapTwips * resolution / kTwipsPerInch);
    writer.printLine(QString());

    font.setPointSize(kRowPointSize);
    font.setBold(false);
    writer.setFont(font);
    for (const ResultRow &row : rows) {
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
