#pragma once

#include <QDialog>

class CommandWindow;
class QLabel;
class QLineEdit;
class QPushButton;

// "Find in Result List": jumps to the first row of the main window's result list whose
// item text holds the typed text. Every find starts from the top. After a hit the dialog
// only hides, so the next opening shows the previous text; "&Cancel" (and the close box)
// destroys it, so the next opening starts empty.
class frmFind : public QDialog
{
    Q_OBJECT

public:
    explicit frmFind(CommandWindow *owner);

    QLabel *lblFind = nullptr;
    QLineEdit *txtFind = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdCancel = nullptr;

    static const QString kCaption;

signals:
    // The text of a find, as typed; "Find Next" goes on with it.
    void findRequested(const QString &typed);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void findClicked();
    void selectSearchText();

    CommandWindow *m_owner;
};
