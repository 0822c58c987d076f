#pragma once

class frmMain;

void installResultCommands(frmMain *window);
