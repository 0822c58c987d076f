#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QLineEdit;

// How often a watch runs and its optional target price: asked when a search is watched and
// when a watch is edited.
class frmWatch : public QDialog
{
    Q_OBJECT

public:
    frmWatch(const QString &watchTitle, qint64 everySeconds, std::optional<qint64> belowCents, QWidget *parent);

    qint64 everySeconds() const;
    std::optional<qint64> belowCents() const;

private:
    void updateOk();

    QComboBox *cmbEvery;
    QCheckBox *chkBelow;
    QLineEdit *txtBelow;
    QDialogButtonBox *m_buttons;
};
