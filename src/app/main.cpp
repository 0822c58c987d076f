#include "app/appsettings.h"
#include "app/filetyperegistration.h"
#include "app/frmmain.h"
#include "app/singleinstance.h"

#include "cartolan_config.h"

#include <QApplication>
#include <QFile>
#include <QMessageBox>
#include <QTimer>

#include <cstdio>

namespace {

void showLoadError(int code, const QString &description)
{
    const QString text = QStringLiteral("Error loading Cartolan.\n")
        + QStringLiteral("Contact tech support at ") + QStringLiteral(CARTOLAN_SUPPORT_EMAIL) + QLatin1Char('\n')
        + QStringLiteral("or visit ") + QStringLiteral(CARTOLAN_SUPPORT_PAGE) + QLatin1Char('\n')
        + QLatin1Char('\n') + QString::number(code) + QStringLiteral(": ") + description;
    QMessageBox::critical(nullptr, QStringLiteral("Load Error"), text);
}

// For the benchmark: once the first window has painted, report the resident memory and end.
void reportStartupAndQuit()
{
    QTimer::singleShot(0, qApp, [] {
        QByteArray rss = "0";
        QFile status(QStringLiteral("/proc/self/status"));
        if (status.open(QIODevice::ReadOnly)) {
            for (const QByteArray &line : status.readAll().split('\n')) {
                if (line.startsWith("VmRSS:"))
                    rss = line.mid(6).trimmed().split(' ').value(0);
            }
        }
        std::fprintf(stderr, "painted rss_kb=%s\n", rss.constData());
        QCoreApplication::quit();
    });
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Cartolan"));
    QApplication::setOrganizationName(QStringLiteral("Cartolan"));
    QApplication::setApplicationVersion(QStringLiteral(CARTOLAN_VERSION_STRING));
    QApplication::setDesktopFileName(QStringLiteral("cartolan"));

    SingleInstance instance;
    if (instance.activateRunningCopy())
        return 0;
    instance.listen();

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
    QObject::connect(&instance, &SingleInstance::activationRequested, &window, [&window] {
        if (window.isMinimized())
            window.showNormal();
        window.show();
        window.raise();
        window.activateWindow();
    });
    window.show();
    window.load(frmMain::commandLinePath(QApplication::arguments()));
    QApplication::processEvents();
    QApplication::restoreOverrideCursor();

    if (qEnvironmentVariableIsSet("CARTOLAN_REPORT_STARTUP"))
        reportStartupAndQuit();
    return app.exec();
}
