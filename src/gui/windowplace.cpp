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

QRect centredWithin(const QSize &size, const QRect &over, const QRect &area)
{
    QRect placed(QPoint(0, 0), size);
    placed.moveCenter(over.center());
    // Right and bottom first, so that a window larger than the area keeps its top left corner
    // (and its title bar) on the screen.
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

} // namespace WindowPlace
