#include "search/gui/frmsearchreport.h"

#include <QFontMetrics>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

const QString frmSearchReport::kCaption = QStringLiteral("Search Report");

frmSearchReport::frmSearchReport(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(kCaption);

    txtReport = new QPlainTextEdit(this);
    txtReport->setReadOnly(true);
    txtReport->setAccessibleName(kCaption);
    // One service to a line, as in the tooltip; a long error text scrolls rather than
    // folding under the next service's name.
    txtReport->setLineWrapMode(QPlainTextEdit::NoWrap);
    const QFontMetrics metrics(txtReport->font());
    txtReport->setMinimumSize(metrics.averageCharWidth() * 60, metrics.lineSpacing() * 6);

    cmdClose = new QPushButton(QStringLiteral("Close"), this);
    cmdClose->setDefault(true);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(txtReport);
    layout->addWidget(cmdClose, 0, Qt::AlignRight);

    // Closing only hides the dialog; the next opening shows it again at its place.
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::accept);
}

void frmSearchReport::setLines(const QStringList &lines)
{
    txtReport->setPlainText(lines.join(QLatin1Char('\n')));
}

QStringList frmSearchReport::lines() const
{
    const QString text = txtReport->toPlainText();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}
