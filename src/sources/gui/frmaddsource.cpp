/*
 * Takes a shop's address, hands it to the ShopDetection the dialog owns, and shows the progress
 * and the outcome that come back through two callbacks. m_finding is true from find() until
 * showOutcome() or stopFinding(), and keeps a second detection from starting. Save is enabled only
 * by an outcome that found a shop and merely accepts the dialog: writing the source is left to the
 * caller, who reads chosenId() and source() afterwards.
 */
#include "sources/gui/frmaddsource.h"

#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QVBoxLayout>

const QString frmAddSource::kCaption = QStringLiteral("Add Source");

namespace {

const QString kAddressLabel = QStringLiteral("Shop's &address:");
const QString kAddressHint = QStringLiteral("https://shop.example");
const QString kFound = QStringLiteral("Found: %1\nSearch address: %2\nSaved as: %3\nA test search for \"%4\" found:");
const QString kNoOffers = QStringLiteral("(no offers)");
const QString kNotFound = QStringLiteral("No kind of shop was recognised at this address. What was tried:");

} // namespace

QString testOfferLine(const Offer &offer)
{
    return QStringLiteral("%1  %2  (%3)").arg(offer.price, offer.item, offer.vendor);
}

frmAddSource::frmAddSource(std::unique_ptr<ShopDetection> detection, const QString &keywords,
                           std::function<QString(const QString &)> freeId, QWidget *parent)
    : QDialog(parent)
    , m_detection(std::move(detection))
    , m_keywords(keywords)
    , m_freeId(std::move(freeId))
{
    setObjectName(QStringLiteral("frmAddSource"));
    setWindowTitle(kCaption);

    txtAddress = new QLineEdit(this);
    txtAddress->setObjectName(QStringLiteral("txtAddress"));
    txtAddress->setPlaceholderText(kAddressHint);
    cmdFind = new QPushButton(QStringLiteral("&Find"), this);
    cmdFind->setObjectName(QStringLiteral("cmdFind"));
    cmdFind->setDefault(true);
    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    // Plain text keeps markup in a line from being interpreted, as a label would otherwise guess
    // the format; lblFound gets the same treatment.
    lblProgress->setTextFormat(Qt::PlainText);
    lblFound = new QLabel(this);
    lblFound->setObjectName(QStringLiteral("lblFound"));
    lblFound->setTextFormat(Qt::PlainText);
    lblFound->setWordWrap(true);
    lblFound->setTextInteractionFlags(Qt::TextSelectableByMouse);
    txtOffers = new QPlainTextEdit(this);
    txtOffers->setObjectName(QStringLiteral("txtOffers"));
    txtOffers->setReadOnly(true);
    cmdSave = new QPushButton(QStringLiteral("&Save"), this);
    cmdSave->setObjectName(QStringLiteral("cmdSave"));
    cmdSave->setEnabled(false);
    // Without this a focused Save or Cancel would take over from Find as the button that Enter
    // presses.
    cmdSave->setAutoDefault(false);
    cmdCancel = new QPushButton(QStringLiteral("Cancel"), this);
    cmdCancel->setObjectName(QStringLiteral("cmdCancel"));
    cmdCancel->setAutoDefault(false);

    auto *label = new QLabel(kAddressLabel, this);
    label->setBuddy(txtAddress);
    auto *addressRow = new QHBoxLayout;
    addressRow->addWidget(label);
    addressRow->addWidget(txtAddress, 1);
    addressRow->addWidget(cmdFind);
    auto *buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(cmdSave);
    buttons->addWidget(cmdCancel);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(addressRow);
    layout->addWidget(lblProgress);
    layout->addWidget(lblFound);
    layout->addWidget(txtOffers, 1);
    layout->addLayout(buttons);
    resize(640, 420);

    connect(cmdFind, &QPushButton::clicked, this, &frmAddSource::find);
    connect(txtAddress, &QLineEdit::returnPressed, this, &frmAddSource::find);
    connect(cmdSave, &QPushButton::clicked, this, &QDialog::accept);
    connect(cmdCancel, &QPushButton::clicked, this, &frmAddSource::reject);
}

// Covers the ways out that do not pass through reject(), such as the dialog being destroyed by its
// owner.
frmAddSource::~frmAddSource()
{
    stopFinding();
}

void frmAddSource::find()
{
    const QString address = txtAddress->text().trimmed();
    if (address.isEmpty() || m_finding)
        return;
    // Clears the last result, so chosenId() and source() do not return an earlier shop while a new
    // one is looked for.
    m_outcome = {};
    m_finding = true;
    cmdFind->setEnabled(false);
    cmdSave->setEnabled(false);
    lblFound->clear();
    txtOffers->clear();
    // The callbacks hold a guarded pointer instead of this: should one be called after the dialog
    // is gone, it does nothing.
    QPointer<frmAddSource> alive(this);
    m_detection->start(address, m_keywords,
        [alive](const QString &line) {
            if (alive)
                alive->lblProgress->setText(line);
        },
        [alive](const ShopDetection::Outcome &outcome) {
            if (alive)
                alive->showOutcome(outcome);
        });
}

void frmAddSource::showOutcome(const ShopDetection::Outcome &outcome)
{
    m_finding = false;
    m_outcome = outcome;
    // Only the dialog's copy gets the free id; the outcome passed in keeps the suggested one.
    // Without a freeId function the suggestion stands.
    if (outcome.found() && m_freeId)
        m_outcome.id = m_freeId(outcome.id);
    cmdFind->setEnabled(true);
    lblProgress->clear();
    QStringList lines;
    if (outcome.found()) {
        lblFound->setText(kFound.arg(outcome.kind, outcome.searchUrl, m_outcome.id, m_keywords));
        for (const Offer &offer : outcome.offers)
            lines << testOfferLine(offer);
        // A shop that was recognised but returned no offers can still be saved, so the empty list
        // is explained.
        if (lines.isEmpty())
            lines << kNoOffers;
    } else {
        lblFound->setText(kNotFound);
        lines = outcome.tried;
    }
    txtOffers->setPlainText(lines.join(QLatin1Char('\n')));
    cmdSave->setEnabled(outcome.found());
    emit detectionEnded();
}

// Harmless when nothing is running, so reject() and the destructor may both call it.
void frmAddSource::stopFinding()
{
    if (m_finding && m_detection)
        m_detection->cancel();
    m_finding = false;
}

void frmAddSource::reject()
{
    stopFinding();
    QDialog::reject();
}
