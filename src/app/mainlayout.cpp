#include "app/mainlayout.h"

namespace MainLayout {

QRect toPixels(const QRect &twips)
{
    return QRect(toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()),
                 toPixels(twips.height()));
}

Places designPlaces()
{
    Places p;
    p.line1 = QRect(0, 0, 9900, 15);
    p.line2 = QRect(0, 10, 9900, 15);
    p.tabStrip = QRect(60, 120, 7035, 1575);
    p.frame = QRect(120, 480, 6915, 1155);
    p.find = QRect(7200, 420, 1095, 375);
    p.stop = QRect(7200, 840, 1095, 375);
    p.newSearch = QRect(7200, 1260, 1095, 375);
    p.banner = QRect(60, 1740, 7080, 960);
    p.animation = QRect(7200, 1740, 1095, 915);
    p.results = QRect(60, 2700, 8235, 1875);
    return p;
}

Places resized(const Places &current, int outerWidth, int clientWidth, int clientHeight, bool minimized)
{
    Places p = current;
    // A size that cannot be set (the window is smaller than the list's top) stays as it was.
    const int width = clientWidth - 100;
    const int height = clientHeight - p.results.top() - kStatusBarHeight;
    if (width >= 0)
        p.results.setWidth(width);
    if (height >= 0)
        p.results.setHeight(height);

    if (minimized || outerWidth <= kWideThreshold)
        return p;

    p.line1.setRight(outerWidth - 1);
    p.line2.setRight(p.line1.right());
    const int buttonsLeft = clientWidth - 1125;
    p.stop.moveLeft(buttonsLeft);
    p.find.moveLeft(buttonsLeft);
    p.newSearch.moveLeft(buttonsLeft);
    p.animation.moveLeft(p.find.left() + 50);
    p.tabStrip.setWidth(p.find.left() - 200);
    // Measured from the window's edge, not from the tab strip's own left; the division
    // truncates toward zero as whole numbers do.
    p.frame.moveLeft((p.tabStrip.width() - 6915) / 2);
    p.banner.moveLeft(p.frame.left());
    return p;
}

} // namespace MainLayout
