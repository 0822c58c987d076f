#include "files/gui/filecommands.h"

#include "app/frmmain.h"

void installFileCommands(frmMain *window)
{
    Q_UNUSED(window);
}
