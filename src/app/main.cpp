#include "gui/appsettings.h"
#include "app/filetyperegistration.h"
#include "app/frmmain.h"
#include "app/lazyiconstyle.h"
#include "app/singleinstance.h"
#include "app/startupreport.h"

#include "cartolan_config.h"

#include <QApplication>
#include <QMessageBox>

#include <memory>

namespace {

void showLoadError(int code, const QString &description)
{
    const QString text = QStringLiteral("Error loading Cartolan.\n")
        + QStringLiteral("Contact tech support at ") + QStringLiteral(CARTOLAN_SUPPORT_EMAIL) + QLatin1Char('\n')
        + QStringLiteral("or visit ") + QStringLiteral(CARTOLAN_SUPPORT_PAGE) + QLatin1Char('\n')
        + QLatin1Char('\n') + QString::number(code) + QStringLiteral(": ") + description;
    QMessageBox::critical(nullptr, QStringLiteral("Load Error"), text);
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cartolan"));
    QApplication::setOrganizationName(QStringLiteral("Cartolan"));
    QApplication::setApplicationVersion(QStringLiteral(CARTOLAN_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral("cartolan"));

    // A results file opened from the file manager while Cartolan runs goes to the running
    // copy, which opens it; this copy then ends. So does a watch to show, when its
    // notification is clicked.
    const qint64 shownWatch = frmMain::commandLineWatch(QApplication::arguments());
    const QString commandLine = shownWatch ? QString() : frmMain::commandLinePath(QApplication::arguments());
    SingleInstance instance;
    if (instance.handOverOrListen(SingleInstance::Request{commandLine, shownWatch}))
        return 0;

    QApplication::setStyle(new LazyIconStyle);
    QApplication::setOverrideCursor(Qt::BusyCursor);

    bool settingsReadable = true;
    AppSettings::read(AppSettings::kFileAssociation, &settingsReadable);
    if (!settingsReadable) {
        QApplication::restoreOverrideCursor();
        showLoadError(5, QStringLiteral("The settings store cannot be read"));
        return 1;
    }
    FreedesktopRegistrar registrar;
    registerFileTypeOnce(registrar, frmMain::programFolder());

    QApplication::processEvents();
    frmMain window;
    window.restorePlace();
    const auto bringToFront = [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    };
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, bringToFront);
    QObject::connect(&instance, &SingleInstance::openRequested, &window, [&window, bringToFront](const QString &path) {
        bringToFront();
        window.openPassedFile(path);
    });
    // The window comes back as well: the list is its child, and shows only with it.
    QObject::connect(&instance, &SingleInstance::showWatchRequested, &window, [&window](qint64 watchId) {
        if (window.isMinimized())
            window.showNormal();
        window.showWatch(watchId);
    });
    std::unique_ptr<StartupReport> startupReport;
    if (qEnvironmentVariableIsSet("CARTOLAN_REPORT_STARTUP"))
        startupReport = std::make_unique<StartupReport>(&window);
    window.closeOnTerminationSignal();
    window.show();
    window.load(commandLine);
    QApplication::processEvents();
    QApplication::restoreOverrideCursor();
    if (shownWatch)
        window.showWatch(shownWatch);

    if (startupReport)
        startupReport->quitWhenPainted();
    // A SIGTERM handled while the window loaded has closed it already; the quit that followed
    // was lost, as a quit is before the event loop runs, and exec() would never return.
    if (window.isUnloaded())
        return 0;
    return app.exec();
}
