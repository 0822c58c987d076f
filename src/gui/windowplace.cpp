#include "gui/windowplace.h"

#include <QDataStream>
#include <QGuiApplication>
#include <QScreen>

namespace WindowPlace {

QRect savedNormalGeometry(const QByteArray &saved)
{
    // saveGeometry()'s record starts with a magic number, a version and two rectangles: the
    // frame geometry and the normal geometry. Those fields have kept their places since the
    // format's first version.
    constexpr quint32 kMagic = 0x1D9D0CB;
    QDataStream stream(saved);
    stream.setVersion(QDataStream::Qt_4_0);
    quint32 magic = 0;
    quint16 major = 0;
    quint16 minor = 0;
    QRect frame;
    QRect normal;
    stream >> magic >> major >> minor >> frame >> normal;
    if (stream.status() != QDataStream::Ok || magic != kMagic || major < 1)
        return QRect();
    return normal;
}

bool isOnAScreen(const QRect &rect, const QList<QRect> &screens)
{
    for (const QRect &screen : screens) {
        const QRect shared = rect.intersected(screen);
        if (shared.width() >= kVisibleMargin && shared.height() >= kVisibleMargin)
            return true;
    }
    return false;
}

bool isOnAScreen(const QRect &rect)
{
    QList<QRect> screens;
    for (const QScreen *screen : QGuiApplication::screens())
        screens.append(screen->geometry());
    return isOnAScreen(rect, screens);
}

namespace {

QList<QRect> screenAreas(bool working)
{
    QList<QRect> areas;
    for (const QScreen *screen : QGuiApplication::screens())
        areas.append(working ? screen->availableGeometry() : screen->geometry());
    return areas;
}

qint64 area(const QRect &rect)
{
    return rect.isEmpty() ? 0 : qint64(rect.width()) * rect.height();
}

// Moves the rectangle into the area as far as it fits: right and bottom first, so that one
// larger than the area keeps its top left corner (and its title bar) there.
QRect movedInto(QRect placed, const QRect &area)
{
    if (placed.right() > area.right())
        placed.moveRight(area.right());
    if (placed.bottom() > area.bottom())
        placed.moveBottom(area.bottom());
    if (placed.left() < area.left())
        placed.moveLeft(area.left());
    if (placed.top() < area.top())
        placed.moveTop(area.top());
    return placed;
}

} // namespace

bool fitsAScreen(const QSize &size, const QList<QRect> &screens)
{
    for (const QRect &screen : screens) {
        if (size.width() <= screen.width() && size.height() <= screen.height())
            return true;
    }
    return false;
}

bool fitsAScreen(const QSize &size)
{
    return fitsAScreen(size, screenAreas(false));
}

QRect keptOnAScreen(const QRect &rect, const QList<QRect> &screens)
{
    const QRect *best = nullptr;
    qint64 bestShared = -1;
    for (const QRect &screen : screens) {
        const qint64 shared = area(rect.intersected(screen));
        if (shared > bestShared) {
            bestShared = shared;
            best = &screen;
        }
    }
    if (!best || 3 * bestShared >= area(rect))
        return rect;
    return movedInto(rect, *best);
}

QRect keptOnAScreen(const QRect &rect)
{
    return keptOnAScreen(rect, screenAreas(true));
}

QRect centredWithin(const QSize &size, const QRect &over, const QRect &area)
{
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    return movedInto(placed, area);
}

} // namespace WindowPlace
