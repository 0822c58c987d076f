#pragma once

#include <QDialog>
#include <QStringList>

class QPlainTextEdit;
class QPushButton;

// "Search Report": what each service did in the last search, one line per service, as the
// status bar's tooltip shows it. Modeless, so that it can stay open beside the window and
// a search started meanwhile runs on; it follows each new report.
class frmSearchReport : public QDialog
{
    Q_OBJECT

public:
    explicit frmSearchReport(QWidget *parent);

    void setLines(const QStringList &lines);
    QStringList lines() const;

    QPlainTextEdit *txtReport = nullptr;
    QPushButton *cmdClose = nullptr;

    static const QString kCaption;
};
