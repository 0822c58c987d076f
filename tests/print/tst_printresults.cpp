/*
 * Prints result lists to PDF with paintResults and reads the files back with the poppler tools, to
 * check the texts, their positions, the page breaks and the rule. The path is the same in most
 * tests: rows are built with TestOffer or manyRows, setUpPdf prepares the printer, and
 * printedLines turns the word boxes from pdftotext into lines, which texts reduces to plain
 * strings. The rule is no text, so its test renders the page to an image and looks at the dots.
 * Files go into a temporary folder that init renews before each test function and data row, so
 * fixed file names do not clash. Text positions are in points, those of the rule in 1/1440 inch,
 * 20 to the point.
 */
#include "print/printresults.h"
#include "results/resultlist.h"

#include "common/programoutput.h"
#include "common/testoffer.h"

#include <QFile>
#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinter>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include <memory>

namespace {

const QString kTitle = QStringLiteral("Brimvex Cartolan Search Results");


// The row number is part of the item, vendor and price, so a lost or misplaced row shows up: row
// 59 is "Item number 59" at 59.99.
QList<ResultRow> manyRows(int count)
{
    QList<ResultRow> rows;
    for (int i = 0; i < count; ++i) {
        const QString item = QStringLiteral("Item number %1").arg(i);
        rows << TestOffer()
                    .item(item)
                    .vendor(QStringLiteral("Vendor %1").arg(i))
                    .price(QStringLiteral("%1.99").arg(i))
                    .url(QStringLiteral("http://shop/") + item)
                    .row();
    }
    return rows;
}

// Letter paper (8.5 inch wide) with half-inch margins unless told otherwise.
void setUpPdf(QPrinter &printer, const QString &path, qreal leftMargin = 36, qreal rightMargin = 36)
{
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(path);
    printer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                      QMarginsF(leftMargin, 36, rightMargin, 36), QPageLayout::Point));
}

// Letter paper's width in points.
constexpr double kLetterWidthPoints = 612;

// The multiline option lets ^ and $ match at each line of the pdfinfo output. Without a "Pages:"
// line the result is -1, which no expected count equals.
int pageCount(const QString &pdf)
{
    const QRegularExpression pages(QStringLiteral("^Pages:\\s+(\\d+)$"),
                                   QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = pages.match(programOutput(QStringLiteral("pdfinfo"), {pdf}));
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

// One printed line as poppler reads it back: its page, left edge and top (in points) and
// its words joined by single blanks.
struct PrintedLine
{
    // Counted from 1, in the order of the page elements.
    int page = 0;
    double x = 0;
    // Measured downwards from the top of the page, so it starts over on each page.
    double y = 0;
    QString text;
    double right = 0; // where its last word ends
};

// Joins words in the order pdftotext gives them: a word belongs to the last line if it is on the
// same page and its top is less than half a point away. Tops of 100.0 and 100.3 make one line,
// while the next printed line, some 14 points lower, starts a new one. Output that is empty or
// breaks off ends the loop, and the lines read so far are returned.
QList<PrintedLine> printedLines(const QString &pdf)
{
    QList<PrintedLine> lines;
    QXmlStreamReader xml(
        programOutput(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")}));
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        if (xml.name() == QLatin1String("page")) {
            ++page;
        } else if (xml.name() == QLatin1String("word")) {
            // The attributes must be read before readElementText(), which moves the reader on to
            // the end of the element.
            const double x = xml.attributes().value(QLatin1String("xMin")).toDouble();
            const double y = xml.attributes().value(QLatin1String("yMin")).toDouble();
            const double right = xml.attributes().value(QLatin1String("xMax")).toDouble();
            const QString word = xml.readElementText();
            // The page has to match as well, since lines on two pages can stand at the same
            // height.
            if (!lines.isEmpty() && lines.last().page == page && qAbs(lines.last().y - y) < 0.5) {
                lines.last().text += QLatin1Char(' ') + word;
                lines.last().right = right;
            } else {
                lines.append({page, x, y, word, right});
            }
        }
    }
    return lines;
}

// The printed texts, an indented line written with the five blanks it was printed with.
QStringList texts(const QList<PrintedLine> &lines)
{
    // Larger than any position on the page, so the first line replaces it. The leftmost line then
    // marks the unindented edge: with a 36 point margin, an indented line starts near 52.7 and
    // gets its blanks back, because 52.7 > 37.
    double left = 1e9;
    for (const PrintedLine &line : lines)
        left = qMin(left, line.x);
    QStringList out;
    for (const PrintedLine &line : lines)
        out << (line.x > left + 1 ? QStringLiteral("     ") + line.text : line.text);
    return out;
}

// Five blanks of Arial 12 point (a blank is 569/2048 of the size): the indent of the
// vendor and price lines, in points.
constexpr double kIndentPoints = 5 * 569.0 / 2048 * 12;

} // namespace

class TestPrintResults : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void printsRows_data();
    void printsRows();
    void rowsTakeFourLines();
    void titleBoldRowsPlain();
    void longListContinuesOnNewPages();
    void offerLinesStayOnOnePage();
    void linesStayWithinTheMargins();
    void documentNamedAfterTheTitle();
    void ruleSpansPaperWidthLessGap_data();
    void ruleSpansPaperWidthLessGap();
    void unwritableOutputFails();

private:
    QString print(const QList<ResultRow> &rows, int *calls = nullptr);

    // Replacing the folder deletes the previous one together with the files in it.
    std::unique_ptr<QTemporaryDir> m_dir;
};

// A skip here skips all the tests, since nearly all of them read the printout with these two
// tools.
void TestPrintResults::initTestCase()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()
        || QStandardPaths::findExecutable(QStringLiteral("pdfinfo")).isEmpty())
        QSKIP("pdftotext and pdfinfo (poppler-utils) are needed to read the printout");
}

void TestPrintResults::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

// Returns the path of the PDF, or the error text if printing failed. Callers test the string with
// QFile::exists and also give it as the failure message, so a failed print shows its reason there.
QString TestPrintResults::print(const QList<ResultRow> &rows, int *calls)
{
    const QString path = m_dir->filePath(QStringLiteral("out.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, path);
    int perRow = 0;
    PrintResultsError error;
    // The callback only counts; printsRows compares the count with the number of rows.
    const bool ok = paintResults(printer, rows, [&perRow] { ++perRow; }, &error);
    if (calls)
        *calls = perRow;
    return ok ? path : error.text();
}

// The expected lines are in the form that texts returns, with five blanks before each vendor and
// price line.
void TestPrintResults::printsRows_data()
{
    QTest::addColumn<QList<ResultRow>>("rows");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("empty list: title only") << QList<ResultRow>() << QStringList{kTitle};
    QTest::newRow("item, vendor, price")
        << QList<ResultRow>{TestOffer().item("Red truck").vendor("Shop A").price("9.99").url("http://shop/Red truck").row(),
                            TestOffer().item("Blue car").vendor("Shop B").price("5.00").url("http://shop/Blue car").row()}
        << QStringList{kTitle,
                       QStringLiteral("Red truck"), QStringLiteral("     - Shop A"),
                       QStringLiteral("     - $9.99"),
                       QStringLiteral("Blue car"), QStringLiteral("     - Shop B"),
                       QStringLiteral("     - $5.00")};
    // The dollar sign is added without regard to one already in the price, so "$12.00" is printed
    // as "$$12.00".
    QTest::newRow("a price with its own sign keeps it")
        << QList<ResultRow>{TestOffer().item("Kite").vendor("Sky").price("$12.00").url("http://shop/Kite").row()}
        << QStringList{kTitle, QStringLiteral("Kite"), QStringLiteral("     - Sky"),
                       QStringLiteral("     - $$12.00")};
    // The last row has no currency code and gets its dollar sign back, which shows that the choice
    // is made for each row and not for the whole list.
    QTest::newRow("a source's price with its currency code, no dollar sign")
        << QList<ResultRow>{TestOffer().item("Tea set").vendor("Teapot Shop").price("11.05 GBP").url("http://shop/Tea set").row(),
                            TestOffer().item("Yo-yo").vendor("Toy Shop").price("4399 JPY").url("http://shop/Yo-yo").row(),
                            TestOffer().item("Kazoo").vendor("Toy Shop").price("2.50").url("http://shop/Kazoo").row()}
        << QStringList{kTitle,
                       QStringLiteral("Tea set"), QStringLiteral("     - Teapot Shop"),
                       QStringLiteral("     - 11.05 GBP"),
                       QStringLiteral("Yo-yo"), QStringLiteral("     - Toy Shop"),
                       QStringLiteral("     - 4399 JPY"),
                       QStringLiteral("Kazoo"), QStringLiteral("     - Toy Shop"),
                       QStringLiteral("     - $2.50")};
    // Lines are rebuilt from words, so a blank after the dash of the empty vendor could not be
    // seen here; the line ends at the dash.
    QTest::newRow("placeholder row: empty vendor and price")
        << QList<ResultRow>{TestOffer()
                                .item(ResultList::kPlaceholderText)
                                .url(QStringLiteral("http://shop/") + ResultList::kPlaceholderText)
                                .row()}
        << QStringList{kTitle, ResultList::kPlaceholderText, QStringLiteral("     -"),
                       QStringLiteral("     - $")};
}

void TestPrintResults::printsRows()
{
    QFETCH(QList<ResultRow>, rows);
    QFETCH(QStringList, lines);

    int calls = 0;
    const QString pdf = print(rows, &calls);
    QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
    QCOMPARE(calls, rows.size());
    QCOMPARE(pageCount(pdf), 1);
    const QList<PrintedLine> printed = printedLines(pdf);
    QCOMPARE(texts(printed), lines);
    // texts only tells that a line is indented by more than a point. Here the indent itself is
    // checked: about 16.67 points from the title's left edge, within 0.2.
    for (const PrintedLine &line : printed) {
        if (line.text.startsWith(QLatin1Char('-')))
            QVERIFY2(qAbs(line.x - printed.first().x - kIndentPoints) < 0.2, qPrintable(line.text));
    }
}

void TestPrintResults::rowsTakeFourLines()
{
    const QString pdf = print(manyRows(2));
    QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
    const QList<PrintedLine> printed = printedLines(pdf);
    // The title and three lines for each of the two rows; the empty lines have no words and do not
    // appear.
    QCOMPARE(printed.size(), 7);

    // Title, rule and an empty 24 point line, then item, vendor, price and an empty line.
    const double line12 = printed.at(2).y - printed.at(1).y;
    // The distance between lines of 12 point type: more than the type size, with room for the
    // font's own spacing.
    QVERIFY(line12 > 12 && line12 < 16);
    QCOMPARE(qRound(printed.at(3).y - printed.at(2).y), qRound(line12));
    // Entries 1 and 4 are the items of the two rows, so one row takes four line heights: three
    // printed lines and an empty one.
    QCOMPARE(qRound(printed.at(4).y - printed.at(1).y), qRound(4 * line12));
    const double title = printed.at(1).y - printed.at(0).y;
    // From the top of the title to the top of the first item lie two lines of 24 point type, so at
    // least 48 points, with up to 12 more for line spacing.
    QVERIFY2(title > 2 * 24 && title < 2 * 24 + 12, qPrintable(QString::number(title)));
}

void TestPrintResults::titleBoldRowsPlain()
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdffonts")).isEmpty())
        QSKIP("pdffonts is needed to list the fonts");
    const QString pdf = print(manyRows(1));
    QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
    // Arial, or the metric-compatible face the system gives for it, in two weights.
    const QStringList fonts =
        programOutput(QStringLiteral("pdffonts"), {pdf}).split(QLatin1Char('\n')).mid(2);
    // The list starts after the two heading lines of pdffonts, which mid(2) removed.
    const QRegularExpression arial(QStringLiteral("(Arial|LiberationSans)"));
    // One bold face out of two in all leaves exactly one plain face for the rows.
    QCOMPARE(fonts.filter(arial).filter(QStringLiteral("Bold")).size(), 1);
    QCOMPARE(fonts.filter(arial).size(), 2);
}

void TestPrintResults::longListContinuesOnNewPages()
{
    // At four lines of about 14 points, a row needs some 56 points, and a page has 720 between its
    // margins. About a dozen rows fit on one, so 60 rows need several pages.
    const QList<ResultRow> rows = manyRows(60);
    int calls = 0;
    const QString pdf = print(rows, &calls);
    QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
    QCOMPARE(calls, rows.size());
    const int pages = pageCount(pdf);
    QVERIFY(pages > 1);

    const QList<PrintedLine> printed = printedLines(pdf);
    const QStringList lines = texts(printed);
    // The title stands at the top of the first page and is not repeated on the others.
    QCOMPARE(lines.count(kTitle), 1);
    QCOMPARE(lines.first(), kTitle);
    // The last text is on the last page, so no blank page follows it.
    QCOMPARE(printed.last().page, pages);
    // Every row whole and in order, nothing lost at the page breaks.
    QCOMPARE(lines.size(), 1 + 3 * rows.size());
    // After the title each row takes three entries, so the item of row 2 is at 1 + 3 * 2 = 7.
    for (int i = 0; i < rows.size(); ++i)
        QCOMPARE(lines.at(1 + 3 * i), rows.at(i).text);
    QCOMPARE(lines.last(), QStringLiteral("     - $59.99"));
}

// An offer's three lines are never split by a page break (its price alone at the top of the
// next page): where they do not all fit, the offer starts the next page.
void TestPrintResults::offerLinesStayOnOnePage()
{
    // Page heights two points apart over four lines, so that the page break falls
    // before, inside and after an offer.
    const QList<ResultRow> rows = manyRows(16);
    // Tries 28 bottom margins, from 36 to 90 points, which together shift the page break over the
    // height of one whole offer.
    for (int bottom = 36; bottom < 36 + 4 * 14; bottom += 2) {
        const QString pdf = m_dir->filePath(QStringLiteral("together.pdf"));
        QPrinter printer(QPrinter::HighResolution);
        setUpPdf(printer, pdf);
        // Replaces only the bottom margin set by setUpPdf; the call returns false if the printer
        // does not accept the margins.
        QVERIFY(printer.setPageMargins(QMarginsF(36, 36, 36, bottom), QPageLayout::Point));
        PrintResultsError error;
        QVERIFY2(paintResults(printer, rows, {}, &error), qPrintable(error.text()));
        // Sixteen offers need about 900 points, more than one page and less than two at each of
        // these margins, so there is exactly one break to look at.
        QCOMPARE(pageCount(pdf), 2);
        const QList<PrintedLine> printed = printedLines(pdf);
        // Also makes sure that the indexes used below exist.
        QCOMPARE(printed.size(), 1 + 3 * rows.size());
        for (int i = 0; i < rows.size(); ++i) {
            const PrintedLine &item = printed.at(1 + 3 * i);
            QCOMPARE(item.text, rows.at(i).text);
            // Entry 3 + 3 * i is the price of offer i. The lines are in printing order, so if item
            // and price share a page, the vendor between them does too.
            QVERIFY2(printed.at(3 + 3 * i).page == item.page,
                     qPrintable(QStringLiteral("bottom margin %1: offer %2 split").arg(bottom).arg(i)));
        }
    }
}

// A line wider than the printable area stops at the right margin (with an ellipsis), and
// so does the rule, whatever the margins.
void TestPrintResults::linesStayWithinTheMargins()
{
    const QString pdf = m_dir->filePath(QStringLiteral("wide.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    // The two margins differ, so that mixing up left and right would show. They leave 612 - 72 -
    // 54 = 486 points for a line.
    setUpPdf(printer, pdf, 72, 54);
    // 16 characters repeated 20 times give 320, far more than fit into one line.
    const QString wide = QStringLiteral("Extra wide item ").repeated(20);
    const QList<ResultRow> rows{TestOffer().item(wide).vendor(wide).price("1.00").url("http://shop/wide").row()};
    PrintResultsError error;
    QVERIFY2(paintResults(printer, rows, {}, &error), qPrintable(error.text()));
    const QList<PrintedLine> printed = printedLines(pdf);
    // Title, item, vendor and price: the long texts are cut and not wrapped onto further lines.
    QCOMPARE(printed.size(), 4);
    for (const PrintedLine &line : printed) {
        QVERIFY2(line.x >= 72 - 1, qPrintable(line.text));
        // The limit is 612 - 54 = 558 points, with half a point of tolerance. Only words are seen
        // here; the rule's right end has a test of its own.
        QVERIFY2(line.right <= kLetterWidthPoints - 54 + 0.5, qPrintable(QString::number(line.right)));
    }
    QVERIFY(printed.at(1).text.startsWith(QStringLiteral("Extra wide item Extra")));
    QVERIFY(printed.at(1).text.endsWith(QChar(0x2026)));
}

// A PDF viewer and a print queue show the document's title.
void TestPrintResults::documentNamedAfterTheTitle()
{
    const QString pdf = print(manyRows(1));
    QVERIFY2(QFile::exists(pdf), qPrintable(pdf));
    const QString info = programOutput(QStringLiteral("pdfinfo"), {pdf});
    QVERIFY2(info.contains(QRegularExpression(QStringLiteral("^Title:\\s+Brimvex Cartolan Search Results$"),
                                              QRegularExpression::MultilineOption)),
             qPrintable(info));
}

void TestPrintResults::ruleSpansPaperWidthLessGap_data()
{
    QTest::addColumn<int>("leftMargin");  // in points
    QTest::addColumn<int>("rightMargin");
    QTest::addColumn<int>("right");       // where the rule ends, 1/1440 inch from the paper's right edge
    QTest::newRow("no margins: 25 short of the paper's edge") << 0 << 0 << 25;
    QTest::newRow("a left margin: still 25 short of the edge") << 36 << 0 << 25;
    // 36 points are 720 units, more than the gap of 25, so here the margin decides where the rule
    // ends.
    QTest::newRow("a right margin: at the margin") << 0 << 36 << 36 * 20;
}

// The rule is measured from the paper's width, 25 units short of its right edge, but never
// runs into the right margin.
void TestPrintResults::ruleSpansPaperWidthLessGap()
{
    QFETCH(int, leftMargin);
    QFETCH(int, rightMargin);
    QFETCH(int, right);
    if (QStandardPaths::findExecutable(QStringLiteral("pdftoppm")).isEmpty())
        QSKIP("pdftoppm is needed to look at the rule");
    const QString pdf = m_dir->filePath(QStringLiteral("rule.pdf"));
    QPrinter printer(QPrinter::HighResolution);
    setUpPdf(printer, pdf, leftMargin, rightMargin);
    PrintResultsError error;
    // With no rows, the page holds only the title and the rule, and no other line can be taken for
    // the rule.
    QVERIFY2(paintResults(printer, {}, {}, &error), qPrintable(error.text()));

    // At 1440 dots per inch one dot is one unit of 1/1440 inch.
    const QString prefix = m_dir->filePath(QStringLiteral("page"));
    // Renders only the top inch over the full width, 12240 by 1440 dots, since a whole page at
    // this resolution would be very large. With -singlefile the image is named after the prefix
    // alone, without a page number.
    programOutput(QStringLiteral("pdftoppm"),
        {QStringLiteral("-gray"), QStringLiteral("-r"), QStringLiteral("1440"), QStringLiteral("-x"),
         QStringLiteral("0"), QStringLiteral("-y"), QStringLiteral("0"), QStringLiteral("-W"),
         QStringLiteral("12240"), QStringLiteral("-H"), QStringLiteral("1440"),
         QStringLiteral("-singlefile"), pdf, prefix});
    // One byte for each dot, which the scan below relies on when it indexes a line by x.
    const QImage page = QImage(prefix + QStringLiteral(".pgm")).convertToFormat(QImage::Format_Grayscale8);
    QVERIFY(!page.isNull());
    QCOMPARE(page.width(), 8 * 1440 + 720); // Letter: 8.5 inch

    // The rule is the longest run of dark dots in a row, below the title.
    int ruleY = -1, ruleLeft = -1, ruleRight = -1;
    // Each row is measured from its first to its last dark dot, gaps included. The title's rows
    // are narrower than the rule, so the rule wins.
    for (int y = 0; y < page.height(); ++y) {
        const uchar *line = page.constScanLine(y);
        int left = -1, right = -1;
        for (int x = 0; x < page.width(); ++x) {
            if (line[x] < 128) {
                if (left < 0)
                    left = x;
                right = x;
            }
        }
        // Strictly greater, so of several equally long rows the topmost is kept. If nothing dark
        // is found, ruleY stays -1 and the check after the loop fails.
        if (left >= 0 && right - left > ruleRight - ruleLeft) {
            ruleY = y;
            ruleLeft = left;
            ruleRight = right;
        }
    }
    // The top margin is 720 dots and the title 480 high, so the rule must lie below 720 + 240 =
    // 960.
    QVERIFY(ruleY > 720 + 24 * 20 / 2); // below the 24 point title
    QVERIFY2(qAbs(ruleLeft - leftMargin * 20) <= 2, qPrintable(QString::number(ruleLeft)));
    // With a gap of 25 the rule ends near dot 12240 - 25 = 12215, and with the right margin near
    // 12240 - 720 = 11520. Two dots are allowed for rounding.
    QVERIFY2(qAbs(ruleRight - (page.width() - right)) <= 2, qPrintable(QString::number(ruleRight)));
}

void TestPrintResults::unwritableOutputFails()
{
    QPrinter printer(QPrinter::HighResolution);
    // The folder in this path does not exist, so the output file cannot be opened.
    setUpPdf(printer, m_dir->filePath(QStringLiteral("no-such-folder/out.pdf")));
    int calls = 0;
    PrintResultsError error;
    // Must come before the call that causes the warning. Qt Test also fails the test if the
    // warning does not appear.
    QTest::ignoreMessage(QtWarningMsg, "QPainter::begin(): Returned false");
    QVERIFY(!paintResults(printer, manyRows(2), [&calls] { ++calls; }, &error));
    QCOMPARE(error.code, int(PrintResultsError::PrinterError));
    QVERIFY(!error.description.isEmpty());
    QVERIFY(error.text().startsWith(QStringLiteral("482: ")));
    // The callback counts rows, and painting never began, so none may be reported.
    QCOMPARE(calls, 0);
}

// Printing and fonts need a GUI application object, which this macro creates before the tests run.
QTEST_MAIN(TestPrintResults)
#include "tst_printresults.moc"
