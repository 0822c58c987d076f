#pragma once

#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QString>

// The program's icon at every size the desktop theme ships it, so title bars, task bars and
// switchers pick a sharp picture instead of scaling one. The pictures are read when the
// icon is first drawn, not when it is made.
QIcon programIcon();

// The pixel sizes the icons are drawn at (square), smallest first.
const QList<int> &programIconSizes();

// The result list's row icon, 16 pixels and 32 for screens of two device pixels per pixel.
QIcon resultRowIcon();

// One of our own PNG pictures. Naming the format and turning detection off keeps Qt from
// loading every image format plugin to ask it about the file.
QPixmap pngPicture(const QString &path);
