#pragma once

#include <QByteArray>
#include <QList>
#include <QRect>
#include <QSize>

// Where a window goes on the desktop: a kept place checked against the screens, and a
// window centred over another.
namespace WindowPlace {

// The window's normal (not maximised) geometry as QWidget::saveGeometry() keeps it; a null
// rectangle when the data is not such a record.
QRect savedNormalGeometry(const QByteArray &saved);

// True when the rectangle shares at least a strip of kVisibleMargin pixels each way with one
// of the screens: a window kept there can still be seen and moved.
constexpr int kVisibleMargin = 16;
bool isOnAScreen(const QRect &rect, const QList<QRect> &screens);
// The same against the screens attached now.
bool isOnAScreen(const QRect &rect);

// True when a window of the size fits on one of the screens: a kept size larger than every
// screen is no size the user chose on this desktop.
bool fitsAScreen(const QSize &size, const QList<QRect> &screens);
bool fitsAScreen(const QSize &size);

// Where a kept place that is on a screen goes: unchanged while at least a third of it lies on
// one screen; otherwise moved onto the screen that holds the most of it, just far enough to
// lie on it whole (as far as it fits). The same against the screens' working areas now.
QRect keptOnAScreen(const QRect &rect, const QList<QRect> &screens);
QRect keptOnAScreen(const QRect &rect);

// A rectangle of the size, centred over `over` and moved into `area` as far as it fits.
QRect centredWithin(const QSize &size, const QRect &over, const QRect &area);

} // namespace WindowPlace
