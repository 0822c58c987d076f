#pragma once

#include "print/resultsprinter.h"

#include <QObject>

// The print module's plugin: makes the session's printer (PrintSupportPrinter).
class PrintPlugin : public QObject, public PrintModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CartolanPrintModule_iid)
    Q_INTERFACES(PrintModule)

public:
    ResultsPrinter *createPrinter() override;
};
