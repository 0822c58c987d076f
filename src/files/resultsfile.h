#pragma once

#include "results/resultlist.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>

class QFile;
class QIODevice;

// A results file (".cxr") holds the rows of the result list, in list order, as 8-bit text in
// Windows-1252 with no header, no count and no trailer. Every row is exactly five lines, each
// ended by CR LF:
//
//   item text
//   item link        (the row's key, as stored in the list)
//   vendor link      (the row's tag)
//   price text
//   vendor name
//
// An empty field is an empty line; an empty list is an empty file. Reading also accepts lines
// ended by LF alone and a last line without any ending.

// Why reading or writing stopped: a numeric code and a text. Failures of the file itself carry
// QFileDevice::FileError and the device's own text, shown as "code: description"; the shape of
// the file has codes of its own and is shown in words alone ("Line 7 is longer than 64 KiB").
struct ResultsFileError
{
    enum Code {
        NoError = 0,
        InputPastEnd = 62,         // the file ends inside a record
        KeyNotUnique = 35602,      // a record repeats an item link already in the list
        LineTooLong = 35610,       // a line longer than kMaxLineLength: not a results file
        Cancelled = 35611,         // the reader's progress call asked to stop
    };

    int code = NoError;
    QString description;

    bool isError() const { return code != NoError; }
    QString text() const;
};

namespace ResultsFile {

// Longest line accepted when reading, line ending not counted. A picture or a huge file
// opened by mistake stops here instead of being read into memory whole. The list cuts every
// field to this length as it takes a row, so whatever Cartolan saves it can open again.
constexpr qint64 kMaxLineLength = ResultList::kMaxFieldLength;

// How much of a file is read between two calls of a read's progress function.
constexpr qint64 kReadStepBytes = 1024 * 1024;

} // namespace ResultsFile

// Writes one record per row. A CR or LF inside a field is written as a space: it would
// otherwise split the record.
//
// The path version makes the whole text first and then writes it:
// - a path naming the file of our standard output or error (/dev/stdout, /proc/self/fd/2, or
//   the log file itself) is written through that descriptor, never reopened or replaced;
// - a new file, or a regular file that a new one can stand in for, is replaced through a
//   temporary file that takes the old one's place only when every byte reached the disk, so a
//   failed save leaves the old file whole;
// - a regular file with other hard links, another owner or group, or in a folder we cannot
//   write in, is overwritten where it is (written, cut to length, synced), so it stays the
//   same file;
// - anything else (a terminal, /dev/null, a FIFO) is opened without waiting and written, never
//   replaced; a FIFO without a reader fails with "No reader";
// - a folder is a failure. A failure the folder causes says so.
//
// The device version needs a device open for writing; it flushes a file device's buffer, so
// that a write failing there is reported too, and leaves the device open.
bool saveResults(const QList<ResultRow> &rows, const QString &path, ResultsFileError *error);
bool saveResults(const QList<ResultRow> &rows, QIODevice &device, ResultsFileError *error);

// The path rules of saveResults for any content: write puts it on the open device and flushes
// it (writeBytes does both for bytes made beforehand).
using ContentWriter = std::function<bool(QIODevice &device, ResultsFileError *error)>;
bool writeFileAt(const QString &path, const ContentWriter &write, ResultsFileError *error);
bool writeBytes(QIODevice &device, const QByteArray &bytes, ResultsFileError *error);

// Reads the whole file and, only when every record was read, makes its records the list's rows
// (the rows the list held before are removed). Reading fails at a record cut short by the end
// of the file, at a record repeating an earlier record's item link, and at an overlong line;
// a failed read leaves the list exactly as it was. The links are taken as saved: nothing is
// rewritten or filtered. The device must be open for reading and hold the whole file (a file
// or a buffer).
//
// Only a regular file is read from a path: a device, a FIFO, a socket or a folder fails with
// QFileDevice::OpenError before anything is read, and without waiting for a FIFO's writer.
//
// Reading stops at the size the file (or buffer) had when it began, so a file that grows
// meanwhile is still finished. progress, when given, is called after every kReadStepBytes
// with the bytes read so far and that size (-1 for a sequential device); when it returns
// false the read stops with ResultsFileError::Cancelled and the list stays as it was.
using ReadProgress = std::function<bool(qint64 done, qint64 total)>;
bool openResults(const QString &path, ResultList &list, ResultsFileError *error, const ReadProgress &progress = {});
bool openResults(QIODevice &device, ResultList &list, ResultsFileError *error, const ReadProgress &progress = {});
