#pragma once

#include <QDialog>

#include <optional>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;

// How often a watch runs and its optional target price: asked when a search is watched and
// when a watch is edited; an edit can also change the search.
class frmWatch : public QDialog
{
    Q_OBJECT

public:
    frmWatch(const QString &watchTitle, qint64 everySeconds, std::optional<qint64> belowCents, QWidget *parent);

    // Edit Watch: the search itself can be changed, its category and its keywords.
    void editSearch(const QStringList &categories, const QString &category, const QString &keywords);
    // The search's, changed or not; empty unless editSearch() was called.
    QString category() const;
    QString keywords() const;
    qint64 everySeconds() const;
    std::optional<qint64> belowCents() const;

private:
    void updateOk();

    QFormLayout *m_form;
    QComboBox *cmbCategory = nullptr;
    QLineEdit *txtKeywords = nullptr;
    QComboBox *cmbEvery;
    QCheckBox *chkBelow;
    QLineEdit *txtBelow;
    QDialogButtonBox *m_buttons;
};
