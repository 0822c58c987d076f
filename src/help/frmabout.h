#pragma once

#include <QDialog>

class QLabel;
class QPushButton;
class UserPrompts;

// The About box: the program's name and version, the maker's address and a way to start the
// desktop's system-information tool.
class frmAbout : public QDialog
{
    Q_OBJECT

public:
    // prompts shows the message when no system-information tool can be started.
    explicit frmAbout(UserPrompts *prompts, QWidget *owner = nullptr);

    // "Version " and the program's major, minor and patch numbers.
    static QString versionLine();

    // Starts the first system-information tool found on the PATH, or says that there is none.
    void StartSysInfo();

    QLabel *picIcon = nullptr;
    QLabel *lblTitle = nullptr;
    QLabel *lblVersion = nullptr;
    QLabel *lblDescription = nullptr;
    QLabel *lblURL = nullptr;
    QLabel *lblDisclaimer = nullptr;
    QPushButton *cmdOK = nullptr;
    QPushButton *cmdSysInfo = nullptr;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    UserPrompts *m_prompts;
};
