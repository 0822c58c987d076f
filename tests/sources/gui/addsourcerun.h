#pragma once

#include "sources/gui/frmaddsource.h"
#include "sources/gui/frmsources.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

// What the Sources window's Add... showed, driven as a user drives it: the address typed,
// Find clicked, then Save (when asked and the dialog allows it) or Cancel. The dialog is
// modal, so it is driven from inside its own loop; it is always closed, so a failed wait
// cannot hang the test.
struct AddSourceRun
{
    bool opened = false;
    bool saveEnabledBefore = true;
    bool ended = false;
    QString found;
    QString offers;
    bool saveEnabled = false;
};

inline AddSourceRun runAddSource(frmSources &window, const QString &address, bool save, int waitMs = 5000)
{
    AddSourceRun run;
    QTimer::singleShot(0, &window, [&] {
        auto *dialog = window.findChild<frmAddSource *>();
        if (!dialog)
            return;
        run.opened = true;
        run.saveEnabledBefore = dialog->cmdSave->isEnabled();
        QSignalSpy ended(dialog, &frmAddSource::detectionEnded);
        dialog->txtAddress->setText(address);
        QTest::mouseClick(dialog->cmdFind, Qt::LeftButton);
        run.ended = ended.wait(waitMs);
        run.found = dialog->lblFound->text();
        run.offers = dialog->txtOffers->toPlainText();
        run.saveEnabled = dialog->cmdSave->isEnabled();
        if (save && run.saveEnabled)
            QTest::mouseClick(dialog->cmdSave, Qt::LeftButton);
        else
            QTest::mouseClick(dialog->cmdCancel, Qt::LeftButton);
    });
    window.addSource();
    return run;
}
