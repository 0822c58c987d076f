#include "web/gui/webcommands.h"

#include "app/frmmain.h"

void installWebCommands(frmMain *window)
{
    Q_UNUSED(window);
}
