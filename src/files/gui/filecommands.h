#pragma once

class frmMain;

void installFileCommands(frmMain *window);
