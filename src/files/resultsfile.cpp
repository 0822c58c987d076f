#include "files/resultsfile.h"

#include "results/resultlist.h"
#include "text/ansicodec.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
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

const QString kInputPastEndText = QStringLiteral("The file ends in the middle of an offer");
const QString kKeyNotUniqueText = QStringLiteral("Line %1 repeats the item link of an earlier offer");
const QString kLineTooLongText = QStringLiteral("Line %1 is longer than %2 KiB");
const QString kReadFailedText = QStringLiteral("Read error");
const QString kCancelledText = QStringLiteral("The reading was cancelled");
const QString kWriteFailedText = QStringLiteral("Write error");
const QString kNotRegularText = QStringLiteral("Not a regular file");
const QString kNoReaderText = QStringLiteral("No reader");
const QString kFolderReadOnlyText = QStringLiteral(" (the folder %1 cannot be written in)");
const QString kFileAndFolderReadOnlyText = QStringLiteral(" (neither the file nor its folder %1 can be written)");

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

// The standard output or error stream whose file the stat names, or -1. Such a path
// (/dev/stdout, /proc/self/fd/1, /dev/fd/2...) is the file the caller's caller redirected the
// stream to, perhaps appending to a log: reopening it would truncate it and replacing it would
// unlink it under the open stream.
int standardStreamFor(const struct stat &target)
{
    for (int fd : {STDOUT_FILENO, STDERR_FILENO}) {
        struct stat st;
        if (::fstat(fd, &st) == 0 && st.st_dev == target.st_dev && st.st_ino == target.st_ino)
            return fd;
    }
    return -1;
}

// The folder a replacement file would be made in: that of the file itself, links resolved.
QString folderOf(const QString &path)
{
    const QFileInfo info(path);
    const QString resolved = info.canonicalFilePath();
    return QFileInfo(resolved.isEmpty() ? info.absoluteFilePath() : resolved).absolutePath();
}

// Asked for the effective user, who makes the files.
bool folderWritable(const QString &folder)
{
    return ::faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

// A new file takes our user and our group, or the folder's group in a set-group-ID folder.
bool newFileWouldMatch(const struct stat &st, const QString &folder)
{
    gid_t group = ::getegid();
    struct stat dir;
    if (::stat(QFile::encodeName(folder).constData(), &dir) == 0 && (dir.st_mode & S_ISGID))
        group = dir.st_gid;
    return st.st_uid == ::geteuid() && st.st_gid == group;
}

// Replacing a file by renaming a new one over it is safe only when the new one is the same
// file in all but its text. Another hard link would keep the old text, another owner would
// lose the file to us, and a folder we cannot write in has no room for the new one: then the
// file is written where it is.
bool mustWriteInPlace(const struct stat &st, const QString &folder)
{
    return st.st_nlink > 1 || !newFileWouldMatch(st, folder) || !folderWritable(folder);
}

// A file to be written in place that cannot be opened: when its folder is read-only too, that
// is why it could not be replaced either, and the message says so.
void setInPlaceOpenError(ResultsFileError *error, int code, const QString &folder)
{
    QString text = systemErrorText(code);
    if ((code == EACCES || code == EPERM || code == EROFS) && !folderWritable(folder))
        text += kFileAndFolderReadOnlyText.arg(folder);
    setError(error, QFileDevice::OpenError, text);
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

// One line without its ending, from bytes before `end` (a position; -1 for the device's own
// end). Never reads more than the longest line and its ending, so a file without line breaks
// costs no more than that.
LineResult readLine(QIODevice &device, qint64 end, QByteArray *line)
{
    const qint64 left = end < 0 ? -1 : end - device.pos();
    if (left == 0 || device.atEnd())
        return LineResult::EndOfFile;
    const qint64 limit = ResultsFile::kMaxLineLength + 2; // the longest line, its CR and its LF
    const qint64 wanted = left < 0 ? limit : qMin(limit, left);
    // readLine(n) keeps room for a terminating zero in n and so returns at most n - 1 bytes.
    QByteArray chunk = device.readLine(wanted + 1);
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
    switch (code) {
    case InputPastEnd:
    case KeyNotUnique:
    case LineTooLong:
    case Cancelled:
        // The shape of the file is told in words; a number would only hide what is wrong.
        return description;
    default:
        return QString::number(code) + QLatin1String(": ") + description;
    }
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

namespace {

// Writes through a descriptor that stays open: a standard stream, or a device or FIFO opened
// for the purpose.
bool writeToDescriptor(int fd, const QByteArray &bytes, ResultsFileError *error)
{
    QFile file;
    if (!file.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle)) {
        setDeviceError(error, file, QFileDevice::OpenError, kWriteFailedText);
        return false;
    }
    return writeBytes(file, bytes, error);
}

// A device or a FIFO is written as it is: replacing it with a file of ours would break it (as
// root, for everyone). The open never waits: a FIFO that nobody reads is a failure, not a hang.
bool writeToNode(const QString &path, bool fifo, const QByteArray &bytes, ResultsFileError *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        // A FIFO says ENXIO when nobody has it open for reading; a device, when it is absent.
        setError(error, QFileDevice::OpenError, fifo && errno == ENXIO ? kNoReaderText : systemErrorText(errno));
        return false;
    }
    // Once a reader is there the text goes out whole, at the reader's pace.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    const bool written = writeToDescriptor(fd, bytes, error);
    if (::close(fd) != 0 && written) {
        setError(error, QFileDevice::WriteError, systemErrorText(errno));
        return false;
    }
    return written;
}

bool writeAllTo(int fd, const QByteArray &bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// Overwrites a regular file where it is, keeping its inode, owner, links and permissions. The
// text is whole before the file is touched, so the file is old text or new text but for the
// time the writing itself takes.
bool writeInPlace(const QString &path, const QString &folder, const QByteArray &bytes, ResultsFileError *error)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        setInPlaceOpenError(error, errno, folder);
        return false;
    }
    struct stat st;
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        // Swapped for something else since it was looked at: not ours to truncate.
        ::close(fd);
        setError(error, QFileDevice::OpenError, kNotRegularText);
        return false;
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // Written first and cut after, so a longer old text is overwritten in the blocks it has.
    const bool written = writeAllTo(fd, bytes) && ::ftruncate(fd, off_t(bytes.size())) == 0 && ::fsync(fd) == 0;
    const int writeErrno = errno;
    if (::close(fd) != 0 && written) {
        setError(error, QFileDevice::WriteError, systemErrorText(errno));
        return false;
    }
    if (!written) {
        setError(error, QFileDevice::WriteError, systemErrorText(writeErrno));
        return false;
    }
    return true;
}

// Makes a new file, or replaces a regular one, through a temporary file that takes the old
// one's place only when every byte reached the disk, so a failed save leaves the old file whole.
bool replaceFile(const QString &path, const QString &folder, bool exists, const QByteArray &bytes,
                 ResultsFileError *error)
{
    QSaveFile file(path);
    // The folder was writable when looked at; should that change, the file is written in place
    // rather than not at all.
    file.setDirectWriteFallback(true);
    if (!file.open(QIODevice::WriteOnly)) {
        setDeviceError(error, file, QFileDevice::OpenError, kWriteFailedText);
        if (error && !folderWritable(folder))
            error->description += (exists ? kFileAndFolderReadOnlyText : kFolderReadOnlyText).arg(folder);
        return false;
    }
    // commit() does not see a write that fails as it flushes the last buffered bytes: it
    // would put a cut-short file in the old one's place. The flush of writeBytes does.
    if (!writeBytes(file, bytes, error)) {
        file.cancelWriting();
        return false; // the unfinished temporary file goes with the QSaveFile
    }
    if (file.handle() >= 0 && ::fsync(file.handle()) != 0) {
        setError(error, QFileDevice::WriteError, systemErrorText(errno));
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) {
        setDeviceError(error, file, QFileDevice::WriteError, kWriteFailedText);
        return false;
    }
    return true;
}

} // namespace

bool writeFileAt(const QString &path, const ContentWriter &write, ResultsFileError *error)
{
    // The whole text is made before anything under the path is touched: a file written in
    // place is then cut short only by a failure of the writing itself.
    QBuffer text;
    text.open(QIODevice::WriteOnly);
    if (!write(text, error))
        return false;
    const QByteArray bytes = text.data();
    clearError(error);

    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) {
        // A new file; anything else wrong with the path is what the making of it reports.
        return replaceFile(path, folderOf(path), false, bytes, error);
    }
    if (const int stream = standardStreamFor(st); stream >= 0)
        return writeToDescriptor(stream, bytes, error);
    if (S_ISDIR(st.st_mode)) {
        setError(error, QFileDevice::OpenError, systemErrorText(EISDIR));
        return false;
    }
    if (!S_ISREG(st.st_mode))
        return writeToNode(path, S_ISFIFO(st.st_mode), bytes, error);
    const QString folder = folderOf(path);
    if (mustWriteInPlace(st, folder))
        return writeInPlace(path, folder, bytes, error);
    return replaceFile(path, folder, true, bytes, error);
}

bool saveResults(const QList<ResultRow> &rows, const QString &path, ResultsFileError *error)
{
    return writeFileAt(
        path, [&rows](QIODevice &device, ResultsFileError *e) { return saveResults(rows, device, e); }, error);
}

bool openResults(QIODevice &device, ResultList &list, ResultsFileError *error, const ReadProgress &progress)
{
    clearError(error);
    // The whole file is read into a list of its own: only a complete read reaches the caller's
    // list, so a file that fails partway (or is not a results file at all) changes nothing.
    ResultList read;
    qint64 lineNumber = 0;
    // Only what the file held when the read began: a file that grows meanwhile (a log, a
    // download still running) would otherwise never be finished.
    const qint64 start = device.isSequential() ? 0 : device.pos();
    const qint64 end = device.isSequential() ? -1 : device.size();
    const qint64 total = end < 0 ? -1 : end - start;
    qint64 nextReport = ResultsFile::kReadStepBytes;
    const auto atEnd = [&] { return end < 0 ? device.atEnd() : device.pos() >= end || device.atEnd(); };
    while (!atEnd()) {
        if (progress && device.pos() - start >= nextReport) {
            nextReport = device.pos() - start + ResultsFile::kReadStepBytes;
            if (!progress(device.pos() - start, total)) {
                setError(error, ResultsFileError::Cancelled, kCancelledText);
                return false;
            }
        }
        QByteArray fields[kFieldsPerRecord];
        for (QByteArray &field : fields) {
            ++lineNumber;
            switch (readLine(device, end, &field)) {
            case LineResult::Ok:
                break;
            case LineResult::EndOfFile:
                setError(error, ResultsFileError::InputPastEnd, kInputPastEndText);
                return false;
            case LineResult::TooLong:
                setError(error, ResultsFileError::LineTooLong,
                         kLineTooLongText.arg(lineNumber).arg(ResultsFile::kMaxLineLength / 1024));
                return false;
            case LineResult::ReadFailed:
                setDeviceError(error, device, QFileDevice::ReadError, kReadFailedText);
                return false;
            }
        }
        Offer offer;
        for (int i = 0; i < kFieldsPerRecord; ++i)
            offer.*kRecordFields[i] = Ansi::toUnicode(fields[i]);
        if (read.append(ResultRow::fromOffer(offer)) < 0) {
            // The item link is the record's second line.
            setError(error, ResultsFileError::KeyNotUnique,
                     kKeyNotUniqueText.arg(lineNumber - kFieldsPerRecord + 2));
            return false;
        }
    }
    list.takeRows(read);
    return true;
}

// Opens a path for openResults: true with the file open for reading, or false with the open
// failure.
static bool openResultsFile(QFile &file, const QString &path, ResultsFileError *error)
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

bool openResults(const QString &path, ResultList &list, ResultsFileError *error, const ReadProgress &progress)
{
    QFile file;
    if (!openResultsFile(file, path, error))
        return false;
    return openResults(file, list, error, progress);
}
