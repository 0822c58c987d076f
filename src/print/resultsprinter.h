#pragma once

#include <QList>
#include <QString>
#include <QtPlugin>

#include <functional>

class QWidget;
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
    QString text() const { return QString::number(code) + QLatin1String(": ") + description; }
    // What the window reports when the user cancels the print dialog.
    static PrintResultsError dialogCancelled()
    {
        return {DialogCancelled, QStringLiteral("Cancel was selected.")};
    }
};

// Printing lives in a module of its own, loaded on first use (see gui/moduleloader.h): it
// brings Qt Print Support, which a start that prints nothing should not map. The module
// keeps one printer for the session, so the choices made in the setup hold for later
// printouts.
class ResultsPrinter
{
public:
    virtual ~ResultsPrinter() = default;

    // The print dialog, where the user picks the printer for this printout. False when the
    // user cancelled; the printer is then as it was.
    virtual bool choosePrinter(QWidget *parent) = 0;
    // Prints the rows (see paintResults in printresults.h); perRow runs after every row.
    virtual bool printRows(const QList<ResultRow> &rows, const std::function<void()> &perRow,
                           PrintResultsError *error) = 0;
    // The printer setup: the printer and page chosen are kept for the printouts to come;
    // cancelling leaves the printer as it was.
    virtual void setup(QWidget *parent) = 0;
};

class PrintModule
{
public:
    virtual ~PrintModule() = default;
    // The session's printer, owned by the caller.
    virtual ResultsPrinter *createPrinter() = 0;
};

#define CartolanPrintModule_iid "com.brimvex.Cartolan.PrintModule/1"
Q_DECLARE_INTERFACE(PrintModule, CartolanPrintModule_iid)

inline const QString kPrintModule = QStringLiteral("cartolan-print");
