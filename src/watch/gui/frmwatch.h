#pragma once

#include "watch/watchstore.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QDialogButtonBox;
class QFormLayout;
class QLineEdit;
class QSpinBox;

// How often a watch runs, its optional target price and what else it tells: asked when a
// search is watched and when a watch is edited; an edit can also change the search.
class frmWatch : public QDialog
{
    Q_OBJECT

public:
    frmWatch(const Watch &watch, QWidget *parent);

    // Edit Watch: the search itself can be changed, its category and its keywords.
    void editSearch(const QStringList &categories, const QString &category, const QString &keywords);
    // The search's, changed or not; empty unless editSearch() was called.
    QString category() const;
    QString keywords() const;
    // The interval, the target and the rules as the dialog has them.
    void applyTo(Watch *watch) const;

private:
    void updateOk();
    // A check box and the number it turns on, in one row; preset: the number offered while
    // the rule is off.
    struct NumberRange
    {
        int lowest;
        int highest;
        int preset;
    };
    QSpinBox *addNumberRule(QCheckBox *check, const NumberRange &range, const QString &suffix, const QString &after,
                            std::optional<int> value);

    QFormLayout *m_form;
    QComboBox *cmbCategory = nullptr;
    QLineEdit *txtKeywords = nullptr;
    QComboBox *cmbEvery;
    QCheckBox *chkBelow;
    QLineEdit *txtBelow;
    QCheckBox *chkDrop;
    QSpinBox *spnDrop;
    QCheckBox *chkRestock;
    QCheckBox *chkLowestIn;
    QSpinBox *spnLowestIn;
    QDialogButtonBox *m_buttons;
};
