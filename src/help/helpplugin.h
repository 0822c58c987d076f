#pragma once

#include "help/helpmodule.h"

#include <QObject>

// The help module's plugin: makes help windows (HelpWindow).
class HelpPlugin : public QObject, public HelpModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CartolanHelpModule_iid)
    Q_INTERFACES(HelpModule)

public:
    HelpViewer *createViewer(const QString &collectionFile, QWidget *parent) override;
};
