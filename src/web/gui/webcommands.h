#pragma once

class frmMain;

void installWebCommands(frmMain *window);
