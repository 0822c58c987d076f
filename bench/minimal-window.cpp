// The yardstick for Cartolan's start-up: the smallest Qt Widgets window, started the same
// way and reporting the same two figures once it has painted.
#include "app/startupreport.h"

#include <QApplication>
#include <QLabel>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("Hello"));
    window.resize(560, 323);
    StartupReport report(&window);
    window.show();
    report.quitWhenPainted();
    return app.exec();
}
