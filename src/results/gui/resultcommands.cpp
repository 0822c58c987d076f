#include "results/gui/resultcommands.h"

#include "app/frmmain.h"

void installResultCommands(frmMain *window)
{
    Q_UNUSED(window);
}
