#pragma once

#include <QIcon>
#include <QList>

// The program's icon at every size the desktop theme ships it, so title bars, task bars and
// switchers pick a sharp picture instead of scaling one.
QIcon programIcon();

// The pixel sizes the icons are drawn at (square), smallest first.
const QList<int> &programIconSizes();
