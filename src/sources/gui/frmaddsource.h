#pragma once

#include "sources/shopdetection.h"

#include <QDialog>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

// "12.99  Red truck  (Toy Shop)": one offer of a test search, as both windows show it.
QString testOfferLine(const Offer &offer);

// "Add Source": asks for a shop's address, runs the detection with a line of what it tries,
// and shows what it found (the kind, the search address, the first offers of a test search)
// before Save; when no kind was recognised, what it tried and what each answered.
class frmAddSource : public QDialog
{
    Q_OBJECT

public:
    static const QString kCaption;

    // freeId: the id a source is saved under, given the one the detection suggests (another
    // when that one is taken).
    frmAddSource(std::unique_ptr<ShopDetection> detection, const QString &keywords,
                 std::function<QString(const QString &)> freeId, QWidget *parent);
    ~frmAddSource() override;

    // Starts the detection on the address typed.
    void find();
    bool isFinding() const { return m_finding; }

    // After Save: the id and the source file to write.
    QString chosenId() const { return m_outcome.id; }
    QJsonObject source() const { return m_outcome.source; }
    const ShopDetection::Outcome &outcome() const { return m_outcome; }

    QLineEdit *txtAddress = nullptr;
    QPushButton *cmdFind = nullptr;
    QLabel *lblProgress = nullptr;
    QLabel *lblFound = nullptr;
    QPlainTextEdit *txtOffers = nullptr;
    QPushButton *cmdSave = nullptr;
    QPushButton *cmdCancel = nullptr;

    // Cancel, Escape and closing: a detection still running is stopped.
    void reject() override;

signals:
    // The detection ended: lblFound and txtOffers show what it found.
    void detectionEnded();

private:
    void showOutcome(const ShopDetection::Outcome &outcome);
    void stopFinding();

    std::unique_ptr<ShopDetection> m_detection;
    QString m_keywords;
    std::function<QString(const QString &)> m_freeId;
    ShopDetection::Outcome m_outcome;
    bool m_finding = false;
};
