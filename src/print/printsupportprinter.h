#pragma once

#include "print/resultsprinter.h"

#include <functional>
#include <memory>

class QPrintDialog;
class QPrinter;

// The print module's printer: Qt's printer and print dialog.
//
// The dialogs are shown through the exec hooks below; a test replaces a hook to play the
// user's part without showing anything, and can look at how the dialog was set up.
class PrintSupportPrinter : public ResultsPrinter
{
public:
    PrintSupportPrinter();
    ~PrintSupportPrinter() override;

    bool choosePrinter(QWidget *parent) override;
    bool printRows(const QList<ResultRow> &rows, const std::function<void()> &perRow,
                   PrintResultsError *error) override;
    void setup(QWidget *parent) override;

    // Show the prepared dialog and return its result code (QDialog::Accepted or Rejected).
    std::function<int(QPrintDialog &)> execPrintDialog;
    // The printer setup: a print dialog that only records the printer and page chosen.
    std::function<int(QPrintDialog &)> execPrintSetupDialog;

    QPrinter &printer() { return *m_printer; }

private:
    std::unique_ptr<QPrinter> m_printer;
};
