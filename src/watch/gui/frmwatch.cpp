#include "watch/gui/frmwatch.h"

#include "watch/pricetext.h"
#include "watch/watchformat.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

frmWatch::frmWatch(const QString &watchTitle, qint64 everySeconds, std::optional<qint64> belowCents, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWatch"));
    setWindowTitle(QStringLiteral("Watch This Search"));
    auto *form = m_form = new QFormLayout(this);
    auto *search = new QLabel(watchTitle, this);
    search->setObjectName(QStringLiteral("lblSearch"));
    form->addRow(QStringLiteral("Search:"), search);

    cmbEvery = new QComboBox(this);
    cmbEvery->setObjectName(QStringLiteral("cmbEvery"));
    for (const WatchInterval &i : watchIntervals())
        cmbEvery->addItem(QString::fromLatin1(i.caption).replace(0, 1, QStringLiteral("E")), i.seconds);
    const int current = cmbEvery->findData(everySeconds);
    cmbEvery->setCurrentIndex(current >= 0 ? current : cmbEvery->findData(qint64(86400)));
    form->addRow(QStringLiteral("&Run:"), cmbEvery);

    auto *target = new QHBoxLayout;
    chkBelow = new QCheckBox(QStringLiteral("&Tell me when an offer costs $"), this);
    chkBelow->setObjectName(QStringLiteral("chkBelow"));
    txtBelow = new QLineEdit(this);
    txtBelow->setObjectName(QStringLiteral("txtBelow"));
    txtBelow->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000.00")));
    target->addWidget(chkBelow);
    target->addWidget(txtBelow);
    target->addWidget(new QLabel(QStringLiteral("or less"), this));
    target->addStretch();
    form->addRow(target);
    chkBelow->setChecked(belowCents.has_value());
    if (belowCents)
        txtBelow->setText(centsText(*belowCents));
    txtBelow->setEnabled(chkBelow->isChecked());

    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    form->addRow(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(chkBelow, &QCheckBox::toggled, this, [this](bool on) {
        txtBelow->setEnabled(on);
        if (on)
            txtBelow->setFocus();
        updateOk();
    });
    connect(txtBelow, &QLineEdit::textChanged, this, &frmWatch::updateOk);
    updateOk();
}

void frmWatch::editSearch(const QStringList &categories, const QString &category, const QString &keywords)
{
    if (cmbCategory)
        return;
    // The search's label (the first row) gives way to its two parts.
    m_form->removeRow(0);
    cmbCategory = new QComboBox(this);
    cmbCategory->setObjectName(QStringLiteral("cmbCategory"));
    cmbCategory->addItems(categories);
    // A category the window no longer lists stays the watch's until the user picks another.
    if (cmbCategory->findText(category) < 0)
        cmbCategory->addItem(category);
    cmbCategory->setCurrentIndex(cmbCategory->findText(category));
    txtKeywords = new QLineEdit(keywords, this);
    txtKeywords->setObjectName(QStringLiteral("txtKeywords"));
    m_form->insertRow(0, QStringLiteral("&Category:"), cmbCategory);
    m_form->insertRow(1, QStringLiteral("&Keywords:"), txtKeywords);
    connect(txtKeywords, &QLineEdit::textChanged, this, &frmWatch::updateOk);
    updateOk();
}

QString frmWatch::category() const
{
    return cmbCategory ? cmbCategory->currentText() : QString();
}

QString frmWatch::keywords() const
{
    return txtKeywords ? txtKeywords->text().trimmed() : QString();
}

qint64 frmWatch::everySeconds() const
{
    return cmbEvery->currentData().toLongLong();
}

std::optional<qint64> frmWatch::belowCents() const
{
    return chkBelow->isChecked() ? priceCents(txtBelow->text()) : std::nullopt;
}

void frmWatch::updateOk()
{
    // A target that does not read as a price would never be met, and a search of no words
    // finds nothing: OK waits for a price and for words.
    const bool wordsOk = !txtKeywords || !keywords().isEmpty();
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(wordsOk && (!chkBelow->isChecked() || priceCents(txtBelow->text())));
}
