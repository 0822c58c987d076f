/*
 * Tests the saving and opening of result lists as files of five-line records, on real files in a
 * temporary folder and on devices made to fail. The data functions pair rows with the exact bytes
 * expected, or input bytes with the rows or the error expected, and the test functions run each
 * pair through saveResults or openResults. Many tests go beyond the returned flag: they compare
 * file contents, file identity, list rows and the folder listing, so a leftover temporary file or
 * a half-done change shows up. Several tests change state of the whole process (effective user,
 * standard streams, a file size limit) and confine it to a short stretch around the call, before
 * most checks.
 */
#include "common/filesizelimit.h"
#include "common/offerstrings.h"
#include "files/resultsfile.h"
#include "results/resultlist.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileDevice>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// A device that takes a number of bytes and then fails every write, as a full disk does.
class FailingDevice : public QIODevice
{
public:
    explicit FailingDevice(qint64 capacity)
        : m_capacity(capacity)
    {
        open(QIODevice::WriteOnly);
    }
    QByteArray written() const { return m_data; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    // A write that crosses the capacity is taken in part and returns the short count; only the
    // next one fails. With room for 58 bytes, a single write of 95 returns 58 and the write after
    // it returns -1, so a caller has to handle both.
    qint64 writeData(const char *data, qint64 size) override
    {
        const qint64 room = m_capacity - m_data.size();
        if (room <= 0) {
            setErrorString(QStringLiteral("No space left on device"));
            return -1;
        }
        const qint64 n = qMin(room, size);
        m_data.append(data, n);
        return n;
    }

private:
    qint64 m_capacity;
    QByteArray m_data;
};

QByteArray readAll(const QString &path)
{
    // An unreadable file gives a marker text and not empty bytes, so a missing file cannot pass
    // for one that was expected to be empty.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    // Opening for writing only creates the file or empties an existing one. The QFile closes when
    // the function returns, so the bytes have left its buffer before the caller uses the path.
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// The kind of thing a path names, following links: 'f' regular file, 'd' folder, 'c' character
// device, 'p' FIFO, '-' nothing.
char kindOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return '-';
    if (S_ISREG(st.st_mode))
        return 'f';
    if (S_ISDIR(st.st_mode))
        return 'd';
    if (S_ISCHR(st.st_mode))
        return 'c';
    if (S_ISFIFO(st.st_mode))
        return 'p';
    // What exists but is none of the four kinds, a socket or a block device for example, stays
    // distinct from '-', which means that stat failed.
    return '?';
}

// Makes a non-regular thing at path: a FIFO, a folder, or a null device of our own (never
// the system's: a save that went wrong would replace it).
bool makeNode(const QString &path, char kind)
{
    const QByteArray name = QFile::encodeName(path);
    switch (kind) {
    case 'p':
        return ::mkfifo(name.constData(), 0600) == 0;
    case 'd':
        return ::mkdir(name.constData(), 0700) == 0;
    // Making a device node takes a privilege that even root may lack in a container, so a false
    // result here is a reason for the caller to skip, not to fail.
    case 'c':
        return ::mknod(name.constData(), S_IFCHR | 0600, makedev(1, 3)) == 0;
    }
    return false;
}

// The identity of what a path names now.
struct Identity
{
    // An inode number is unique only within its device, so both are needed to tell whether a path
    // still names the same file. Owner and group are compared too, because they can change while
    // the inode stays.
    dev_t device = 0;
    ino_t inode = 0;
    uid_t owner = 0;
    gid_t group = 0;
    bool operator==(const Identity &o) const
    {
        return device == o.device && inode == o.inode && owner == o.owner && group == o.group;
    }
};

Identity identityOf(const QString &path)
{
    struct stat st;
    // A path that cannot be examined gives all zeros, so two missing files compare equal. A test
    // that relies on equality needs a file that exists.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {st.st_dev, st.st_ino, st.st_uid, st.st_gid};
}

// Root plays an ordinary user (nobody) for the length of a scope, so that a test of what an
// ordinary user cannot do means something when the tests run as root.
class ActingAsNobody
{
public:
    // The same number serves as user id and as group id, here and where the tests give a file away
    // with chown.
    static constexpr uid_t kNobody = 65534;
    ActingAsNobody()
        : m_switched(::geteuid() == 0)
    {
        // The group has to change first: once the effective user is no longer root, the process
        // may not switch to another group. The flag stays true only when both calls succeed.
        if (m_switched)
            m_switched = ::setegid(kNobody) == 0 && ::seteuid(kNobody) == 0;
    }
    ~ActingAsNobody()
    {
        // Undone in the opposite order, since becoming root again is what permits the change of
        // group. When the tests were not started by root, nothing was switched and nothing is
        // restored.
        if (m_switched) {
            [[maybe_unused]] const int u = ::seteuid(0);
            [[maybe_unused]] const int g = ::setegid(0);
        }
    }

private:
    bool m_switched;
};

// The order of fields in the file differs from the order fromOffer takes. The file has item, link,
// vendor link, price, vendor; fromOffer takes item, vendor, price, link, vendor link. The two
// records and the two rows below must be kept in step by hand.
const QByteArray kRecordA = QByteArrayLiteral("Red truck\r\nhttp://a/1\r\nhttp://a/\r\n9.99\r\nShop A\r\n");
const QByteArray kRecordB = QByteArrayLiteral("Blue car\r\nhttp://b/2\r\nhttp://b/\r\n5.00\r\nShop B\r\n");
const ResultRow kRowA = ResultRow::fromOffer({QStringLiteral("Red truck"), QStringLiteral("Shop A"),
                                               QStringLiteral("9.99"), QStringLiteral("http://a/1"),
                                               QStringLiteral("http://a/")});
const ResultRow kRowB = ResultRow::fromOffer({QStringLiteral("Blue car"), QStringLiteral("Shop B"),
                                               QStringLiteral("5.00"), QStringLiteral("http://b/2"),
                                               QStringLiteral("http://b/")});

} // namespace

// Qt Test finds the private slots through the meta-object. A slot whose name ends in _data fills
// the table for the slot of the same name, which then runs once per table row.
class TestResultsFile : public QObject
{
    Q_OBJECT

private slots:
    void init();

    void savesFiveLinesPerRow_data();
    void savesFiveLinesPerRow();
    void roundTrip();
    void opensFiles_data();
    void opensFiles();
    void missingFileFails();
    void readsInSteps_data();
    void readsInSteps();
    void failingDeviceStopsSave();
    void saveIntoMissingFolderLeavesNothing();
    void saveReplacesOldFileWhole();
    void lateWriteFailureKeepsOldFile();
    void saveToNonRegularTarget_data();
    void saveToNonRegularTarget();
    void opensOnlyRegularFiles_data();
    void opensOnlyRegularFiles();
    void saveToStandardStream_data();
    void saveToStandardStream();
    void saveKeepsWhatTheFileIs_data();
    void saveKeepsWhatTheFileIs();

private:
    // Replaced before every test function and every data row, so each starts with an empty folder
    // and may compare the complete folder listing.
    std::unique_ptr<QTemporaryDir> m_dir;
};

void TestResultsFile::init()
{
    // The new folder is made before the assignment destroys the old QTemporaryDir, whose
    // destructor removes the previous folder with its contents.
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
}

void TestResultsFile::savesFiveLinesPerRow_data()
{
    // The values streamed into a row must match the columns in number, order and type, and the
    // test function fetches them by these names.
    QTest::addColumn<QList<ResultRow>>("rows");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("no rows give an empty file") << QList<ResultRow>() << QByteArray();
    QTest::newRow("item, link, vendor link, price, vendor")
        << QList<ResultRow>{kRowA}
        << kRecordA;
    // A row with nothing but its text still takes five lines: the text and four bare line endings.
    // Reading counts lines, so an omitted empty field would shift the ones after it.
    QTest::newRow("empty fields are empty lines")
        << QList<ResultRow>{ResultRow::fromOffer({QStringLiteral("No items found"), {}, {}, {},
                                                  {}})}
        << QByteArrayLiteral("No items found\r\n\r\n\r\n\r\n\r\n");
    // The euro sign becomes 0x80 and the trade mark sign 0x99, which neither Latin-1 nor UTF-8
    // would give. The empty vendor link shows as the blank third line.
    QTest::newRow("Windows-1252 bytes")
        << QList<ResultRow>{ResultRow::fromOffer({QStringLiteral("Caf\u00e9 \u20ac \u2122"),
                                                  QStringLiteral("\u00ff"),
                                                  QStringLiteral("\u00a3"), QStringLiteral("k"),
                                                  QString()})}
        << QByteArrayLiteral("Caf\xe9 \x80 \x99\r\nk\r\n\r\n\xa3\r\n\xff\r\n");
    // CR and LF are replaced one by one, so "a\r\nb" becomes "a  b" with two spaces. A break left
    // in a field would add a line and spoil the division into fives.
    QTest::newRow("line breaks inside a field become spaces")
        << QList<ResultRow>{ResultRow::fromOffer({QStringLiteral("a\r\nb"), QString(), QString(),
                                                  QStringLiteral("c\nd"), QStringLiteral("e\rf")})}
        << QByteArrayLiteral("a  b\r\nc d\r\ne f\r\n\r\n\r\n");
}

void TestResultsFile::savesFiveLinesPerRow()
{
    QFETCH(QList<ResultRow>, rows);
    QFETCH(QByteArray, bytes);

    // The same rows go through both overloads, first to a device in memory and then to a path, and
    // must give identical bytes.
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    ResultsFileError error;
    QVERIFY(saveResults(rows, buffer, &error));
    QCOMPARE(error.code, int(ResultsFileError::NoError));
    QCOMPARE(buffer.data(), bytes);

    const QString path = m_dir->filePath(QStringLiteral("saved.cxr"));
    QVERIFY(saveResults(rows, path, &error));
    QCOMPARE(readAll(path), bytes);
}

void TestResultsFile::roundTrip()
{
    // Each row has its own link, because a repeated link makes opening fail. The second row has
    // nothing but a link, and the texts are not in alphabetical order, so the comparison at the
    // end also proves that the order is kept.
    QList<ResultRow> rows;
    rows << ResultRow::fromOffer({QStringLiteral("Zebra \u00e0\u00e9\u00ee\u00f5\u00fc \u00a0\u00bf\u00d7"),
                                  QStringLiteral("Shop \u0160\u0152\u017d"),
                                  QStringLiteral("$1,299.00"),
                                  QStringLiteral("http://shop/item?id=1&x=~a"),
                                  QStringLiteral("http://shop/")})
         << ResultRow::fromOffer({QString(), QString(), QString(),
                                  QStringLiteral("http://shop/item?id=2"), QString()})
         << ResultRow::fromOffer({QStringLiteral("Apple \u201cquoted\u201d \u2026 \u2013 \u2014"),
                                  QStringLiteral("\u20ac Store"), QStringLiteral("12.50"),
                                  QStringLiteral("http://other/3"),
                                  QStringLiteral("http://other/")});
    // Every character of 160..255 exists in Windows-1252.
    QString high;
    // These 96 characters have the same number in Unicode and in Windows-1252. The quotes, dashes,
    // euro sign and capital letters with carons in the rows above cover the range 0x80 to 0x9f,
    // where the numbers differ.
    for (char16_t c = 0xa0; c <= 0xff; ++c)
        high += QChar(c);
    rows << ResultRow::fromOffer({high, high, high, QStringLiteral("http://high/4"), high});

    const QString path = m_dir->filePath(QStringLiteral("round.cxr"));
    ResultsFileError error;
    QVERIFY(saveResults(rows, path, &error));

    ResultList list;
    QVERIFY2(openResults(path, list, &error), qPrintable(error.text()));
    QCOMPARE(list.rows(), rows);
}

void TestResultsFile::opensFiles_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QList<ResultRow>>("rows"); // the list after a complete read
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("text");

    const int ok = ResultsFileError::NoError;
    // Exactly the longest length allowed, not counting the line ending. It is used as it is for a
    // line that must be accepted, and with one more 'x' for a line that must be refused.
    const QByteArray longLine(ResultsFile::kMaxLineLength, 'x');
    const ResultRow longRow = ResultRow::fromOffer({QString(ResultsFile::kMaxLineLength, QLatin1Char('x')),
                                                    QStringLiteral("v"), QStringLiteral("p"),
                                                    QStringLiteral("k"), QStringLiteral("t")});

    QTest::newRow("empty file gives an empty list") << QByteArray() << QList<ResultRow>() << ok << QString();
    QTest::newRow("two records") << kRecordA + kRecordB << QList<ResultRow>{kRowA, kRowB} << ok << QString();
    // The copy is needed because replace changes the array it is called on, and kRecordA is shared
    // by the other tests.
    QTest::newRow("LF alone ends lines")
        << QByteArray(kRecordA).replace("\r\n", "\n") << QList<ResultRow>{kRowA} << ok << QString();
    // Without its last two bytes the record ends in "Shop B" and then the end of the file, which
    // has to count as a complete fifth line.
    QTest::newRow("last line without an ending") << kRecordA + kRecordB.chopped(2)
                                                 << QList<ResultRow>{kRowA, kRowB} << ok << QString();
    QTest::newRow("line of the longest length") << longLine + "\r\nk\r\nt\r\np\r\nv\r\n"
                                                << QList<ResultRow>{longRow} << ok << QString();

    const QString pastEnd = QStringLiteral("The file ends in the middle of an offer");
    // Seven lines are one whole record and two lines of another. The whole one is not delivered
    // either: a failed read gives no rows.
    QTest::newRow("line count not a multiple of five")
        << kRecordA + QByteArrayLiteral("Half\r\nhttp://h/\r\n") << QList<ResultRow>()
        << int(ResultsFileError::InputPastEnd) << pastEnd;
    // A blank line is a line like any other: the sixth line starts a second record, which then
    // lacks four lines.
    QTest::newRow("blank line after the last record")
        << kRecordA + QByteArrayLiteral("\r\n") << QList<ResultRow>() << int(ResultsFileError::InputPastEnd)
        << pastEnd;
    QTest::newRow("two records with the same link")
        << kRecordA + kRecordB + kRecordA << QList<ResultRow>() << int(ResultsFileError::KeyNotUnique)
        << QStringLiteral("Line 12 repeats the item link of an earlier offer");
    QTest::newRow("line one byte too long") << kRecordA + longLine + "x\r\nk\r\nt\r\np\r\nv\r\n"
                                            << QList<ResultRow>() << int(ResultsFileError::LineTooLong)
                                            << QStringLiteral("Line 6 is longer than 64 KiB");

    // A picture opened by mistake: binary bytes, no line ending for far more than a line may hold.
    QByteArray binary;
    for (int i = 0; i < 300000; ++i) {
        const char c = char((i * 131 + 7) % 256);
        binary += c == '\n' ? '\0' : c;
    }
    QTest::newRow("binary file with an endless line")
        << kRecordA + binary << QList<ResultRow>() << int(ResultsFileError::LineTooLong)
        << QStringLiteral("Line 6 is longer than 64 KiB");
}

void TestResultsFile::opensFiles()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QList<ResultRow>, rows);
    QFETCH(int, code);
    QFETCH(QString, text);

    const QString path = m_dir->filePath(QStringLiteral("in.cxr"));
    QVERIFY(writeFile(path, bytes));

    // A complete read replaces the rows the list held; a failed one leaves them, and only
    // them, in place: nothing read before the failure gets in.
    const ResultRow kept = ResultRow::fromOffer({QStringLiteral("kept"), {}, {}, QStringLiteral("k"), {}});
    ResultList list;
    // Its link "k" is also the link in the record with the longest line. That record must still
    // load, so links are compared within the file and not with the rows about to be replaced.
    list.append(kept);
    ResultsFileError error;
    const bool complete = code == ResultsFileError::NoError;
    QCOMPARE(openResults(path, list, &error), complete);
    QCOMPARE(list.rows(), complete ? rows : QList<ResultRow>{kept});
    QCOMPARE(error.code, code);
    // The description must be empty exactly when the read succeeded, so a caller can rely on
    // either the code or the text.
    QCOMPARE(error.description.isEmpty(), complete);
    if (!complete)
        QCOMPARE(error.text(), text);
}

// A file of `count` records, each about 100 bytes long.
static QByteArray numberedRecords(int first, int count)
{
    QByteArray bytes;
    // The number goes into both text and link, so blocks made with ranges that do not overlap
    // never repeat a link.
    for (int i = first; i < first + count; ++i) {
        const QByteArray n = QByteArray::number(i);
        bytes += "Offer number " + n + " with a description of some length\r\nhttp://shop.example/item/" + n
                 + "\r\nhttp://shop.example/\r\n9.99\r\nShop\r\n";
    }
    return bytes;
}

void TestResultsFile::readsInSteps_data()
{
    // The word is compared inside the progress call; one that is neither "grow" nor "cancel" makes
    // the call only record its arguments.
    QTest::addColumn<QString>("during"); // what the progress call does
    QTest::addColumn<int>("loaded");     // -1: the read fails, the list as it was
    QTest::newRow("reported only") << QStringLiteral("nothing") << 30000;
    QTest::newRow("the file grows: only what it held at the start")
        << QStringLiteral("grow") << 30000;
    QTest::newRow("cancelled at the first step") << QStringLiteral("cancel") << -1;
}

// A large file is read in steps: the progress call has the bytes read and the size the file
// had when the read began, may cancel it (the list as it was before), and what is appended
// meanwhile is not read, so a growing file is still finished.
void TestResultsFile::readsInSteps()
{
    QFETCH(QString, during);
    QFETCH(int, loaded);
    const QString path = m_dir->filePath(QStringLiteral("large.cxr"));
    const QByteArray bytes = numberedRecords(0, 30000);
    // The test means something only if reading takes several steps. The records come to about 3.5
    // million bytes; if the step size is raised beyond half of that, this check fails and more
    // records are needed.
    QVERIFY(bytes.size() > 2 * ResultsFile::kReadStepBytes);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), qint64(bytes.size()));
    }
    ResultList list;
    list.append(ResultRow::fromOffer({QStringLiteral("Old"), QStringLiteral("http://old/"), QString(), QString(), QString()}));
    QList<qint64> steps;
    QList<qint64> totals;
    ResultsFileError error;
    // The return value decides whether reading goes on: false cancels it. The call runs in the
    // middle of openResults, so the list is examined only after the function has returned.
    const bool ok = openResults(path, list, &error, [&](qint64 done, qint64 total) {
        steps << done;
        totals << total;
        // Each call appends another 1000 records, numbered from 101000 at the first call and
        // 102000 at the second. Their links are all new, so if any were read the count would
        // exceed 30000 rather than end in an error about a repeated link.
        if (during == QLatin1String("grow")) {
            QFile file(path);
            if (file.open(QIODevice::Append))
                file.write(numberedRecords(100000 + 1000 * int(steps.size()), 1000));
        }
        return during != QLatin1String("cancel");
    });
    QVERIFY(!steps.isEmpty());
    // Every call must name the size at the start, even after the file has grown.
    QCOMPARE(totals, QList<qint64>(steps.size(), bytes.size()));
    // The first call comes after at least one full step, and the last one before the end of the
    // file: there is no closing call with everything read.
    QVERIFY(steps.first() >= ResultsFile::kReadStepBytes);
    QVERIFY(steps.last() < bytes.size());
    if (loaded < 0) {
        QVERIFY(!ok);
        QCOMPARE(error.code, int(ResultsFileError::Cancelled));
        // The refusal takes effect at once; a second entry would mean that reading had gone on
        // after it.
        QCOMPARE(steps.size(), 1);
        QCOMPARE(list.count(), 1);
        QCOMPARE(list.rows().first().text, QStringLiteral("Old"));
    } else {
        QVERIFY2(ok, qPrintable(error.text()));
        QCOMPARE(list.count(), loaded);
        // Numbering starts at 0, so the last of 30000 records is number 29999, and none of the
        // appended ones follows it.
        QCOMPARE(list.rows().last().text, QStringLiteral("Offer number 29999 with a description of some length"));
    }
}

void TestResultsFile::missingFileFails()
{
    ResultList list;
    list.append(ResultRow::fromOffer({QStringLiteral("kept"), {}, {}, QStringLiteral("k"), {}}));
    ResultsFileError error;
    QVERIFY(!openResults(m_dir->filePath(QStringLiteral("missing.cxr")), list, &error));
    // Errors from the file system use the codes of QFileDevice and the system's own message. The
    // text joins the two, here 5 for OpenError, a colon and the message.
    QCOMPARE(error.code, int(QFileDevice::OpenError));
    QCOMPARE(error.description, QStringLiteral("No such file or directory"));
    QCOMPARE(error.text(), QStringLiteral("5: No such file or directory"));
    QCOMPARE(list.count(), 1);
}

void TestResultsFile::failingDeviceStopsSave()
{
    const QList<ResultRow> rows{kRowA,
                                kRowB};
    // Room for the 48 bytes of the first record and 10 of the second, which is just its first line
    // "Blue car" with the ending. The device must have received exactly that much, with nothing
    // lost or repeated around the short write.
    FailingDevice device(kRecordA.size() + 10);
    ResultsFileError error;
    QVERIFY(!saveResults(rows, device, &error));
    QCOMPARE(error.code, int(QFileDevice::WriteError));
    QCOMPARE(error.description, QStringLiteral("No space left on device"));
    QCOMPARE(device.written(), kRecordA + kRecordB.left(10));
}

void TestResultsFile::saveIntoMissingFolderLeavesNothing()
{
    const QString folder = m_dir->filePath(QStringLiteral("no-such-folder"));
    ResultsFileError error;
    QVERIFY(!saveResults({ResultRow::fromOffer({QStringLiteral("x"), {}, {}, {}, {}})},
                         folder + QStringLiteral("/out.cxr"), &error));
    QCOMPARE(error.code, int(QFileDevice::OpenError));
    QVERIFY(!error.description.isEmpty());
    // The save must neither create the missing folder nor leave a temporary file beside it.
    QVERIFY(!QFile::exists(folder));
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
}

void TestResultsFile::saveReplacesOldFileWhole()
{
    const QString path = m_dir->filePath(QStringLiteral("results.cxr"));
    // The old file holds four records and the new one a single record, so text written over the
    // old without cutting it off would leave a visible tail.
    QVERIFY(writeFile(path, kRecordA + kRecordB + kRecordA + kRecordB));

    ResultsFileError error;
    QVERIFY(saveResults({kRowA},
                        path, &error));
    QCOMPARE(readAll(path), kRecordA);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("results.cxr")});
}

// A full disk found only when the buffered records are flushed at the end: the save fails,
// and the old file and the folder stay as they were.
void TestResultsFile::lateWriteFailureKeepsOldFile()
{
    const QString path = m_dir->filePath(QStringLiteral("results.cxr"));
    const QByteArray old = kRecordB.repeated(200);
    QVERIFY(writeFile(path, old));
    QList<ResultRow> rows;
    // These rows make 5180 bytes, well over the limit of 1024 set below, and the old file has
    // 9400. The sizes differ so much that a partly replaced file could not equal the old one.
    for (int i = 0; i < 100; ++i) {
        rows << ResultRow::fromOffer({QStringLiteral("Red truck %1").arg(i),
                                      QStringLiteral("Shop A"), QStringLiteral("9.99"),
                                      QStringLiteral("http://a/%1").arg(i),
                                      QStringLiteral("http://a/")});
    }

    ResultsFileError error;
    bool saved = true;
    {
        // The limit object lives only in this block, around the save; the comparisons come after
        // it.
        FileSizeLimit disk(1024);
        QVERIFY(disk.isSet());
        saved = saveResults(rows, path, &error);
    }
    QVERIFY(!saved);
    QVERIFY(error.isError());
    QVERIFY(!error.description.isEmpty());
    QCOMPARE(readAll(path), old);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("results.cxr")});
}

void TestResultsFile::saveToNonRegularTarget_data()
{
    QTest::addColumn<char>("kind");
    QTest::addColumn<bool>("reader");
    QTest::addColumn<bool>("saved");
    QTest::addColumn<QString>("description"); // on a failure; empty: any

    QTest::newRow("FIFO with a reader is written through") << 'p' << true << true << QString();
    QTest::newRow("FIFO without a reader fails at once") << 'p' << false << false << QStringLiteral("No reader");
    QTest::newRow("character device is written, not replaced") << 'c' << false << true << QString();
    QTest::newRow("folder is an error") << 'd' << false << false << QString();
}

// Only a regular file or a new name is replaced through a temporary file; anything else that
// exists is either written directly or refused, and stays what it was.
void TestResultsFile::saveToNonRegularTarget()
{
    QFETCH(char, kind);
    QFETCH(bool, reader);
    QFETCH(bool, saved);
    QFETCH(QString, description);

    const QString path = m_dir->filePath(QStringLiteral("target"));
    if (!makeNode(path, kind)) {
        // Only the device node may be impossible to make for lack of privilege. A FIFO or a folder
        // in the test's own folder has to work, so there a failure is a real one.
        if (kind == 'c')
            QSKIP("cannot make a device node here");
        QFAIL("cannot make the target");
    }
    int readerFd = -1;
    // Both ends of the FIFO are used by this one thread. Without O_NONBLOCK this open would wait
    // for a writer that can only come later, in the save below.
    if (reader) {
        // A reader that is there before the save opens, so the save's open does not wait.
        readerFd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(readerFd >= 0);
    }

    ResultsFileError error;
    const bool result = saveResults({kRowA},
                                    path, &error);
    QByteArray received;
    if (readerFd >= 0) {
        // The pipe keeps the 48 bytes after the save has closed its end, as long as this reader is
        // open, so a single read afterwards gets them all. The descriptor is closed before the
        // checks, since a failed check returns from the function.
        char buffer[4096];
        const ssize_t n = ::read(readerFd, buffer, sizeof buffer);
        if (n > 0)
            received = QByteArray(buffer, int(n));
        ::close(readerFd);
    }

    QCOMPARE(result, saved);
    QCOMPARE(error.isError(), !saved);
    if (!saved && !description.isEmpty())
        QCOMPARE(error.description, description);
    // The target must still be the same kind of thing; a FIFO or device replaced by a regular file
    // would show as 'f'.
    QCOMPARE(kindOf(path), kind);
    if (reader)
        QCOMPARE(received, kRecordA);
    // QDir lists FIFOs and device files only when QDir::System is given; without it the target
    // itself would be missing from the list.
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot),
             QStringList{QStringLiteral("target")});
}

void TestResultsFile::opensOnlyRegularFiles_data()
{
    QTest::addColumn<QString>("path"); // empty: made in the test folder
    QTest::addColumn<char>("kind");

    // A read of this device never reaches an end, so opening has to refuse it by its kind and not
    // wait for the data to stop.
    QTest::newRow("endless device") << QStringLiteral("/dev/zero") << 'c';
    QTest::newRow("FIFO without a writer") << QString() << 'p';
    QTest::newRow("folder") << QString() << 'd';
}

// Nothing but a regular file is read: a device, a FIFO (which would wait for a writer
// forever) or a folder fails at once, and the list keeps its rows.
void TestResultsFile::opensOnlyRegularFiles()
{
    QFETCH(QString, path);
    QFETCH(char, kind);

    if (path.isEmpty()) {
        path = m_dir->filePath(QStringLiteral("source"));
        QVERIFY(makeNode(path, kind));
    }
    // Makes sure that the path is what the row says; otherwise the refusal below could have
    // another cause, such as a missing file.
    QCOMPARE(kindOf(path), kind);
    ResultList list;
    list.append(ResultRow::fromOffer({QStringLiteral("kept"), {}, {}, QStringLiteral("k"), {}}));

    ResultsFileError error;
    QVERIFY(!openResults(path, list, &error));
    QCOMPARE(error.code, int(QFileDevice::OpenError));
    QVERIFY(!error.description.isEmpty());
    QCOMPARE(list.count(), 1);
}

void TestResultsFile::saveToStandardStream_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<int>("stream");

    QTest::newRow("/dev/stdout") << QStringLiteral("/dev/stdout") << 1;
    QTest::newRow("/proc/self/fd/1") << QStringLiteral("/proc/self/fd/1") << 1;
    QTest::newRow("/dev/fd/1") << QStringLiteral("/dev/fd/1") << 1;
    QTest::newRow("/dev/stderr") << QStringLiteral("/dev/stderr") << 2;
    QTest::newRow("/proc/self/fd/2") << QStringLiteral("/proc/self/fd/2") << 2;
    // An empty path stands for the log's own path, known only when the test runs. Here nothing in
    // the name points to a stream; only the file itself is the one standard output goes to.
    QTest::newRow("the log file's own name") << QString() << 1;
}

// A path naming the file a standard stream goes to (a log appended to) is written through the
// stream: the log keeps what it held and stays the file the stream writes to.
void TestResultsFile::saveToStandardStream()
{
    QFETCH(QString, path);
    QFETCH(int, stream);

    const QString log = m_dir->filePath(QStringLiteral("log"));
    QVERIFY(writeFile(log, "EARLIER\r\n"));
    const Identity before = identityOf(log);
    // With O_APPEND each write goes to the current end of the file, as with a shell's >>
    // redirection.
    const int logFd = ::open(QFile::encodeName(log).constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    QVERIFY(logFd >= 0);
    // Output still waiting in the stdio buffers belongs to the real stream; flushed after the
    // switch it would end up in the log and upset the comparison.
    std::fflush(nullptr);
    const int kept = ::dup(stream);
    QVERIFY(kept >= 0);
    // From here until the stream is put back, whatever the process prints to it lands in the log.
    // The results are therefore kept in variables and checked only afterwards.
    QVERIFY(::dup2(logFd, stream) == stream);
    ::close(logFd);

    ResultsFileError error;
    const bool saved = saveResults({kRowA}, path.isEmpty() ? log : path, &error);
    // Written straight to the descriptor, past the stdio buffers. It shows that the stream is
    // still open and still leads to the log: had the save put a new file under that name, these
    // bytes would go to the old one.
    const ssize_t after = ::write(stream, "LATER\r\n", 7);

    ::dup2(kept, stream);
    ::close(kept);
    QVERIFY2(saved, qPrintable(error.text()));
    QCOMPARE(after, ssize_t(7));
    // The order of the three parts proves that the save neither emptied the log nor wrote over its
    // start.
    QCOMPARE(readAll(log), QByteArrayLiteral("EARLIER\r\n") + kRecordA + QByteArrayLiteral("LATER\r\n"));
    QVERIFY(identityOf(log) == before);
    QCOMPARE(QDir(m_dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{QStringLiteral("log")});
}

void TestResultsFile::saveKeepsWhatTheFileIs_data()
{
    QTest::addColumn<QString>("setUp");
    QTest::addColumn<bool>("saved");
    // Looked at only when the save is expected to fail.
    QTest::addColumn<bool>("folderNamed"); // the failure says the folder is why

    QTest::newRow("second hard link sees the new text") << QStringLiteral("link") << true << false;
    QTest::newRow("symbolic link stays a link to the saved file") << QStringLiteral("symlink") << true << false;
    QTest::newRow("another owner keeps the file") << QStringLiteral("owner") << true << false;
    QTest::newRow("writable file in a read-only folder") << QStringLiteral("folder") << true << false;
    QTest::newRow("read-only file in a read-only folder") << QStringLiteral("both") << false << true;
    QTest::newRow("new file in a read-only folder") << QStringLiteral("new") << false << true;
}

// Replacing a file must not change what it is: its links, its owner, its inode. When the new
// file cannot stand in for the old, the old one is written in place.
void TestResultsFile::saveKeepsWhatTheFileIs()
{
    QFETCH(QString, setUp);
    QFETCH(bool, saved);
    QFETCH(bool, folderNamed);

    const bool root = ::geteuid() == 0;
    // The owner case needs chown to another user, which an ordinary user may not do.
    if (setUp == QLatin1String("owner") && !root)
        QSKIP("giving a file to another user takes root");
    const QByteArray old = kRecordB.repeated(3);
    const QString folder = m_dir->filePath(QStringLiteral("folder"));
    QVERIFY(QDir().mkdir(folder));
    const QString path = folder + QStringLiteral("/results.cxr");
    const QString link = folder + QStringLiteral("/other.cxr");
    if (setUp != QLatin1String("new"))
        QVERIFY(writeFile(path, old));
    const QByteArray name = QFile::encodeName(path);
    if (setUp == QLatin1String("link"))
        QCOMPARE(::link(name.constData(), QFile::encodeName(link).constData()), 0);
    // The save goes through other.cxr, a symbolic link to results.cxr.
    const bool throughSymlink = setUp == QLatin1String("symlink");
    // The target is relative, so it is resolved from the folder that holds the link and names
    // results.cxr beside it.
    if (throughSymlink)
        QCOMPARE(::symlink("results.cxr", QFile::encodeName(link).constData()), 0);
    if (setUp == QLatin1String("owner"))
        QCOMPARE(::chown(name.constData(), ActingAsNobody::kNobody, ActingAsNobody::kNobody), 0);
    const bool readOnlyFolder = setUp == QLatin1String("folder") || setUp == QLatin1String("both")
        || setUp == QLatin1String("new");
    if (readOnlyFolder) {
        // As root the save runs as nobody, who may pass through the test folder but not
        // write in the folder, and may write the file only when it is theirs.
        QCOMPARE(::chmod(QFile::encodeName(m_dir->path()).constData(), 0755), 0);
        // With the folder closed to it, nobody can save only by writing into the existing file,
        // and for that it must own it. When the tests run as an ordinary user the file is already
        // theirs.
        if (root && setUp == QLatin1String("folder"))
            QCOMPARE(::chown(name.constData(), ActingAsNobody::kNobody, ActingAsNobody::kNobody), 0);
        if (setUp == QLatin1String("both"))
            QCOMPARE(::chmod(name.constData(), 0444), 0);
        // Done after the files have been made, because an ordinary user could no longer create
        // them in a folder without write permission.
        QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
    }
    // Taken after the changes of owner above, so that only what the save itself does can make a
    // difference.
    const Identity before = identityOf(path);

    ResultsFileError error;
    bool result = false;
    {
        // The switch of user is optional, hence the pointer. It ends with this block, so the
        // folder's mode is restored and the files are read with the original rights again.
        std::unique_ptr<ActingAsNobody> nobody;
        if (readOnlyFolder)
            nobody = std::make_unique<ActingAsNobody>();
        result = saveResults({kRowA}, throughSymlink ? link : path, &error);
    }
    ::chmod(QFile::encodeName(folder).constData(), 0755);

    QCOMPARE(result, saved);
    if (saved) {
        QCOMPARE(readAll(path), kRecordA);
        // The file behind a symbolic link may well be replaced: the link still leads to it.
        if (!throughSymlink)
            QVERIFY(identityOf(path) == before);
    } else {
        // The message must name the folder by its path, as the user would otherwise look for the
        // cause in the file.
        QCOMPARE(error.description.contains(QStringLiteral("folder ") + folder), folderNamed);
        if (setUp != QLatin1String("new"))
            QCOMPARE(readAll(path), old);
    }
    // Reading through the second name finds the new text only if the hard link still shares the
    // file or the symbolic link still leads to it.
    if (setUp == QLatin1String("link") || throughSymlink)
        QCOMPARE(readAll(link), kRecordA);
    if (throughSymlink)
        QCOMPARE(QFileInfo(link).symLinkTarget(), path);
    // Filled in alphabetical order, which is how entryList sorts by default. Any further name
    // would be a leftover of the save.
    QStringList expected;
    if (setUp == QLatin1String("link") || throughSymlink)
        expected << QStringLiteral("other.cxr");
    if (setUp != QLatin1String("new"))
        expected << QStringLiteral("results.cxr");
    QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), expected);
}

// Supplies a main function with a core application only, so the tests run without a display. The
// include after it brings in the moc output, needed because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_GUILESS_MAIN(TestResultsFile)
#include "tst_resultsfile.moc"
