/*
 * Builds the dialog that edits how often a watch runs and which alerts it gives. The constructor
 * fills the widgets from a Watch, and applyTo() copies the choices into the watch it is handed.
 * editSearch() can follow construction to swap the fixed search label for category and keyword
 * fields; applyTo() leaves those two out, so they are read through category() and keywords().
 * Changes to the target price or the keywords run updateOk(), which decides whether OK can be
 * pressed.
 */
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
#include <QSpinBox>

frmWatch::frmWatch(const Watch &watch, QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmWatch"));
    setWindowTitle(QStringLiteral("Watch This Search"));
    // Kept as a member because addNumberRule() appends to it and editSearch() replaces its first
    // row; the search label must therefore stay at row 0.
    auto *form = m_form = new QFormLayout(this);
    auto *search = new QLabel(watch.title(), this);
    search->setObjectName(QStringLiteral("lblSearch"));
    form->addRow(QStringLiteral("Search:"), search);

    cmbEvery = new QComboBox(this);
    cmbEvery->setObjectName(QStringLiteral("cmbEvery"));
    for (const WatchInterval &i : watchIntervals())
        cmbEvery->addItem(QString::fromLatin1(i.caption).replace(0, 1, QStringLiteral("E")), i.seconds);
    const int current = cmbEvery->findData(watch.everySeconds);
    // An interval that is not in the list selects the 86400-second entry, one day, and accepting
    // the dialog then stores that in place of the old value.
    cmbEvery->setCurrentIndex(current >= 0 ? current : cmbEvery->findData(qint64(86400)));
    form->addRow(QStringLiteral("&Run:"), cmbEvery);

    auto *target = new QHBoxLayout;
    chkBelow = new QCheckBox(QStringLiteral("&Tell me when an offer costs"), this);
    chkBelow->setObjectName(QStringLiteral("chkBelow"));
    txtBelow = new QLineEdit(this);
    txtBelow->setObjectName(QStringLiteral("txtBelow"));
    // A bare amount is in the watch's currency, the one of its first offers.
    txtBelow->setPlaceholderText(QStringLiteral("9.99 or 20 GBP"));
    txtBelow->setMaximumWidth(fontMetrics().horizontalAdvance(QStringLiteral("0000000.00 GBP")));
    target->addWidget(chkBelow);
    target->addWidget(txtBelow);
    target->addWidget(new QLabel(QStringLiteral("or less"), this));
    target->addStretch();
    form->addRow(target);
    // Set before toggled is connected below, so opening the dialog on a watch with a target does
    // not pull the focus into the price field. The enabled state is set by hand for the same
    // reason.
    chkBelow->setChecked(watch.belowCents.has_value());
    if (watch.belowCents)
        txtBelow->setText(watch.belowCurrency.isEmpty() ? amountText(*watch.belowCents, watch.currency)
                                                        : moneyText(*watch.belowCents, watch.belowCurrency));
    txtBelow->setEnabled(chkBelow->isChecked());

    chkDrop = new QCheckBox(QStringLiteral("Tell me when the lowest price &drops by"), this);
    chkDrop->setObjectName(QStringLiteral("chkDrop"));
    spnDrop = addNumberRule(chkDrop, {1, 99, 10}, QStringLiteral(" %"), QStringLiteral("or more since the last run"),
                            watch.dropPercent);
    spnDrop->setObjectName(QStringLiteral("spnDrop"));
    chkRestock = new QCheckBox(QStringLiteral("Tell me when an offer is &back in stock"), this);
    chkRestock->setObjectName(QStringLiteral("chkRestock"));
    chkRestock->setChecked(watch.restock);
    form->addRow(chkRestock);
    chkLowestIn = new QCheckBox(QStringLiteral("Tell me of the &lowest price of the last"), this);
    chkLowestIn->setObjectName(QStringLiteral("chkLowestIn"));
    spnLowestIn = addNumberRule(chkLowestIn, {1, 3650, 7}, QStringLiteral(" days"), QString(), watch.lowestInDays);
    spnLowestIn->setObjectName(QStringLiteral("spnLowestIn"));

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
    // Needs m_buttons, so it runs once the button box exists.
    updateOk();
}

// Puts the category and keyword fields in place of the search label. Only the first call has an
// effect: a second would remove row 0 again, which by then is the category row.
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
    // The lookup cannot fail here, since a missing category was added just above.
    cmbCategory->setCurrentIndex(cmbCategory->findText(category));
    txtKeywords = new QLineEdit(keywords, this);
    txtKeywords->setObjectName(QStringLiteral("txtKeywords"));
    m_form->insertRow(0, QStringLiteral("&Category:"), cmbCategory);
    m_form->insertRow(1, QStringLiteral("&Keywords:"), txtKeywords);
    // Connected after the field got its starting text, hence the direct updateOk() call that
    // follows.
    connect(txtKeywords, &QLineEdit::textChanged, this, &frmWatch::updateOk);
    updateOk();
}

// Empty until editSearch() has made the field, as with keywords().
QString frmWatch::category() const
{
    return cmbCategory ? cmbCategory->currentText() : QString();
}

QString frmWatch::keywords() const
{
    return txtKeywords ? txtKeywords->text().trimmed() : QString();
}

// Adds a row with a tick box and a number that can be edited only while the box is ticked. Without
// a value the box starts unticked and the number shows the preset: a watch with no dropPercent
// shows 10 %, greyed out. Rows go at the end of the form, so the order of calls is the order on
// screen.
QSpinBox *frmWatch::addNumberRule(QCheckBox *check, const NumberRange &range, const QString &suffix,
                                  const QString &after, std::optional<int> value)
{
    auto *row = new QHBoxLayout;
    auto *number = new QSpinBox(this);
    // The range comes before the value because a spin box clamps to its current range: 365 days
    // set under the default maximum of 99 would become 99.
    number->setRange(range.lowest, range.highest);
    number->setSuffix(suffix);
    number->setValue(value.value_or(range.preset));
    check->setChecked(value.has_value());
    number->setEnabled(value.has_value());
    connect(check, &QCheckBox::toggled, number, &QWidget::setEnabled);
    row->addWidget(check);
    row->addWidget(number);
    if (!after.isEmpty())
        row->addWidget(new QLabel(after, this));
    row->addStretch();
    m_form->addRow(row);
    return number;
}

// Writes every rule, so an unticked one clears what the watch had before. The number left in a
// disabled field is not stored.
void frmWatch::applyTo(Watch *watch) const
{
    watch->everySeconds = cmbEvery->currentData().toLongLong();
    bool named = false;
    // watch->currency is handed over for an amount typed without one; named tells whether the text
    // gave its own.
    const std::optional<PriceAmount> below =
        chkBelow->isChecked() ? readTargetPrice(txtBelow->text(), &named, watch->currency) : std::nullopt;
    watch->belowCents = below ? std::optional<qint64>(below->cents) : std::nullopt;
    // Left empty for a bare amount, which the constructor then shows again without a currency.
    watch->belowCurrency = below && named ? below->currency : QString();
    watch->dropPercent = chkDrop->isChecked() ? std::optional<int>(spnDrop->value()) : std::nullopt;
    watch->restock = chkRestock->isChecked();
    watch->lowestInDays = chkLowestIn->isChecked() ? std::optional<int>(spnLowestIn->value()) : std::nullopt;
}

void frmWatch::updateOk()
{
    // A target that does not read as a price would never be met, and a search of no words
    // finds nothing: OK waits for a price and for words.
    const bool wordsOk = !txtKeywords || !keywords().isEmpty();
    bool named = false;
    m_buttons->button(QDialogButtonBox::Ok)
        ->setEnabled(wordsOk && (!chkBelow->isChecked() || readTargetPrice(txtBelow->text(), &named)));
}
