#pragma once

#include <QString>

class frmMain;

// Fills the Featured Sites and Help menus of the main window and wires their commands.
void installWebCommands(frmMain *window);

// Points the help commands at another help file; an empty path restores the one in the
// program folder. For tests.
void setHelpFileForTesting(const QString &path);
