#include "files/resultsfile.h"

#include "results/resultlist.h"
#include "text/ansicodec.h"

#include <QFile>
#include <QFileDevice>
#include <QIODevice>
#include <QSaveFile>

#include <cerrno>
#include <iterator>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QByteArray kLineEnd = QByteArrayLiteral("\r\n");
// The lines of a record, in file order.
constexpr QString Offer::*kRecordFields[] = {&Offer::item, &Offer::url, &Offer::vendorUrl,
                                             &Offer::price, &Offer::vendor};
constexpr int kFieldsPerRecord = int(std::size(kRecordFields));

const QString kInputPastEndText = QStringLiteral("Input past end of file");
const QString kKeyNotUniqueText = QStringLiteral("Key is not unique in collection");
const QString kLineTooLongText = QStringLiteral("Line longer than %1 bytes: not a results file");
const QString kReadFailedText = QStringLiteral("Read error");
const QString kWriteFailedText = QStringLiteral("Write error");
const QString kNotRegularText = QStringLiteral("Not a regular file");

void setError(ResultsFileError *error, int code, const QString &description)
{
    if (error) {
        error->code = code;
        error->description = description;
    }
}

void clearError(ResultsFileError *error)
{
    setError(error, ResultsFileError::NoError, QString());
}

// A file reports its own error code; any other device only has its text.
void setDeviceError(ResultsFileError *error, const QIODevice &device,
                    QFileDevice::FileError fallback, const QString &fallbackText)
{
    int code = fallback;
    if (const auto *file = qobject_cast<const QFileDevice *>(&device)) {
        if (file->error() != QFileDevice::NoError)
            code = file->error();
    }
    const QString text = device.errorString();
    const bool hasText = !text.isEmpty() && text != QLatin1String("Unknown error");
    setError(error, code, hasText ? text : fallbackText);
}

QString systemErrorText(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// What a path names, links followed. Known before anything is opened, so that opening never
// waits on a FIFO and never treats a device or a folder as a file.
enum class PathKind { Missing, Regular, Folder, Other, Unknown };

PathKind pathKind(const QString &path, int *statError)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        *statError = errno;
        return errno == ENOENT ? PathKind::Missing : PathKind::Unknown;
    }
    if (S_ISREG(st.st_mode))
        return PathKind::Regular;
    if (S_ISDIR(st.st_mode))
        return PathKind::Folder;
    return PathKind::Other;
}

// A field must stay one line, whatever the service put into it.
QByteArray encodeField(const QString &field)
{
    QByteArray bytes = Ansi::fromUnicode(field);
    bytes.replace('\r', ' ');
    bytes.replace('\n', ' ');
    return bytes;
}

QByteArray encodeRecord(const ResultRow &row)
{
    const Offer offer = row.offer();
    QByteArray record;
    for (const auto field : kRecordFields) {
        record += encodeField(offer.*field);
        record += kLineEnd;
    }
    return record;
}

enum class LineResult { Ok, EndOfFile, TooLong, ReadFailed };

// One line without its ending. Never reads more than the longest line and its ending, so a
// file without line breaks costs no more than that.
LineResult readLine(QIODevice &device, QByteArray *line)
{
    if (device.atEnd())
        return LineResult::EndOfFile;
    const qint64 limit = ResultsFile::kMaxLineLength + 2; // the longest line, its CR and its LF
    // readLine(n) keeps room for a terminating zero in n and so returns at most n - 1 bytes.
    QByteArray chunk = device.readLine(limit + 1);
    if (chunk.isEmpty())
        return device.atEnd() ? LineResult::EndOfFile : LineResult::ReadFailed;
    if (chunk.endsWith('\n'))
        chunk.chop(1);
    else if (chunk.size() >= limit)
        return LineResult::TooLong;
    if (chunk.endsWith('\r'))
        chunk.chop(1);
    if (chunk.size() > ResultsFile::kMaxLineLength)
        return LineResult::TooLong;
    *line = chunk;
    return LineResult::Ok;
}

// A device may take part of the data; only a write that takes nothing is a failure.
bool writeAll(QIODevice &device, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const qint64 n = device.write(bytes.constData() + done, bytes.size() - done);
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A file keeps small writes in its buffer: a full disk shows only when it is flushed.
bool flushed(QIODevice &device, ResultsFileError *error)
{
    if (auto *file = qobject_cast<QFileDevice *>(&device)) {
        if (!file->flush() || file->error() != QFileDevice::NoError) {
            setDeviceError(error, device, QFileDevice::WriteError, kWriteFailedText);
            return false;
        }
    }
    return true;
}

} // namespace

QString ResultsFileError::text() const
{
    return QString::number(code) + QLatin1String(": ") + description;
}

bool saveResults(const QList<ResultRow> &rows, QIODevice &device, ResultsFileError *error)
{
    clearError(error);
    for (const ResultRow &row : rows) {
        if (!writeAll(device, encodeRecord(row))) {
            setDeviceError(error, device, QFileDevice::WriteError, kWriteFailedText);
            return false;
        }
    }
    return flushed(device, error);
}

bool writeBytes(QIODevice &device, const QByteArray &bytes, ResultsFileError *error)
{
    clearError(error);
    if (!writeAll(device, bytes)) {
        setDeviceError(error, device, QFileDevice::WriteError, kWriteFailedText);
        return false;
    }
    return flushed(device, error);
}

bool writeFileAt(const QString &path, const ContentWriter &write, ResultsFileError *error)
{
    int statError = 0;
    switch (pathKind(path, &statError)) {
    case PathKind::Folder:
        setError(error, QFileDevice::OpenError, systemErrorText(EISDIR));
        return false;
    case PathKind::Other: {
        // Replacing a device or a FIFO with a file of ours would break it (as root, for
        // everyone); they are written as they are.
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly)) {
            setDeviceError(error, file, QFileDevice::OpenError, kWriteFailedText);
            return false;
        }
        if (!write(file, error))
            return false;
        file.close();
        if (file.error() != QFileDevice::NoError) {
            setDeviceError(error, file, QFileDevice::WriteError, kWriteFailedText);
            return false;
        }
        return true;
    }
    case PathKind::Missing:
    case PathKind::Regular:
    case PathKind::Unknown:
        break; // the temporary file's own open reports what is wrong with the path
    }

    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        setDeviceError(error, file, QFileDevice::OpenError, kWriteFailedText);
        return false;
    }
    // commit() does not see a write that fails as it flushes the last buffered bytes: it
    // would put a cut-short file in the old one's place. The writer's flush does.
    if (!write(file, error)) {
        file.cancelWriting();
        return false; // the unfinished temporary file goes with the QSaveFile
    }
    if (!file.commit()) {
        setDeviceError(error, file, QFileDevice::WriteError, kWriteFailedText);
        return false;
    }
    return true;
}

bool saveResults(const QList<ResultRow> &rows, const QString &path, ResultsFileError *error)
{
    return writeFileAt(
        path, [&rows](QIODevice &device, ResultsFileError *e) { return saveResults(rows, device, e); }, error);
}

bool openResults(QIODevice &device, ResultList &list, ResultsFileError *error)
{
    clearError(error);
    // Every record is read whole before its row is added: a record cut short adds nothing.
    while (!device.atEnd()) {
        QByteArray fields[kFieldsPerRecord];
        for (QByteArray &field : fields) {
            switch (readLine(device, &field)) {
            case LineResult::Ok:
                break;
            case LineResult::EndOfFile:
                setError(error, ResultsFileError::InputPastEnd, kInputPastEndText);
                return false;
            case LineResult::TooLong:
                setError(error, ResultsFileError::LineTooLong,
                         kLineTooLongText.arg(ResultsFile::kMaxLineLength));
                return false;
            case LineResult::ReadFailed:
                setDeviceError(error, device, QFileDevice::ReadError, kReadFailedText);
                return false;
            }
        }
        Offer offer;
        for (int i = 0; i < kFieldsPerRecord; ++i)
            offer.*kRecordFields[i] = Ansi::toUnicode(fields[i]);
        if (list.append(ResultRow::fromOffer(offer)) < 0) {
            setError(error, ResultsFileError::KeyNotUnique, kKeyNotUniqueText);
            return false;
        }
    }
    return true;
}

bool openResultsFile(QFile &file, const QString &path, ResultsFileError *error)
{
    clearError(error);
    // Opened without waiting (a FIFO without a writer would block) and then checked on the
    // open file itself, so nothing can be swapped in between the check and the read.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setError(error, QFileDevice::OpenError, systemErrorText(errno));
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0) {
        const int code = errno;
        ::close(fd);
        setError(error, QFileDevice::OpenError, systemErrorText(code));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        setError(error, QFileDevice::OpenError,
                 S_ISDIR(st.st_mode) ? systemErrorText(EISDIR) : kNotRegularText);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setDeviceError(error, file, QFileDevice::OpenError, kReadFailedText);
        return false;
    }
    return true;
}

bool openResults(const QString &path, ResultList &list, ResultsFileError *error)
{
    QFile file;
    if (!openResultsFile(file, path, error))
        return false;
    return openResults(file, list, error);
}
