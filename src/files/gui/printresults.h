#pragma once

#include <QList>
#include <QString>

#include <functional>

class QPrinter;
struct ResultRow;

// Why a printout failed: a numeric code and a text, shown after "Could not print results".
struct PrintResultsError
{
    enum Code {
        NoError = 0,
        PrinterError = 482,     // the printer refused to start, continue or finish the document
        DialogCancelled = 32755 // the user cancelled the print dialog
    };

    int code = NoError;
    QString description;

    bool isError() const { return code != NoError; }
    QString text() const;
    // What the window reports when the user cancels the print dialog.
    static PrintResultsError dialogCancelled();
};

// Prints the rows as a plain text listing, starting at the top left of the printable area:
//
//   Brimvex Cartolan Search Results        Arial 24 pt bold
//   ------------------------------------   black rule, from x = 0 to 25/1440 inch short of
//                                          the full paper width
//   (empty line, 24 pt)
//   item text                              Arial 12 pt, four lines per row
//        - vendor
//        - $price
//   (empty line)
//
// Lines are not wrapped; a line that does not fit on the page starts a new page, and the
// title is not repeated there. perRow runs after every row, so the caller can let window
// events run during a long printout. On failure the print job is abandoned.
bool paintResults(QPrinter &printer, const QList<ResultRow> &rows,
                  const std::function<void()> &perRow, PrintResultsError *error);
