#pragma once

#include <QIcon>
#include <QList>
#include <QSize>

#include <functional>

// An icon whose pictures are made when it is first drawn or measured, not when it is made.
// Opening the window asks for icons it does not draw yet (the menu bar's overflow button,
// the window icon on a platform that shows none); reading their files would cost the start,
// and reading Qt's own makes Qt load every image format plugin to identify them. Measured with
// bench/run --startup on a start of about 20 ms: making the program icon at once adds 1.4 ms
// (7 %), the style's icons 0.6 ms (3 %) and the plugins.
//
// When the sizes the icon will have are given, it answers for them (normal, off) without
// making the pictures; otherwise that question makes them too.
QIcon lazyIcon(std::function<QIcon()> make, const QList<QSize> &sizes = {});
