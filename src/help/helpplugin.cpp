/*
 * Creates a new help window per call, handing it the parent.
 */
#include "help/helpplugin.h"

#include "help/helpwindow.h"

HelpViewer *HelpPlugin::createViewer(const QString &collectionFile, QWidget *parent)
{
    return new HelpWindow(collectionFile, parent);
}
