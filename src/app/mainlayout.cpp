#include "app/mainlayout.h"

#include <QtGlobal>

namespace MainLayout {

QRect toPixels(const QRect &twips)
{
    return QRect(toPixels(twips.x()), toPixels(twips.y()), toPixels(twips.width()),
                 toPixels(twips.height()));
}

int toPixels(int twips, double scale)
{
    return qRound(twips * scale / kTwipsPerPixel);
}

QRect toPixels(const QRect &twips, double scale)
{
    const int left = toPixels(twips.x(), scale);
    const int top = toPixels(twips.y(), scale);
    return QRect(left, top, toPixels(twips.x() + twips.width(), scale) - left,
                 toPixels(twips.y() + twips.height(), scale) - top);
}

int toTwips(int pixels, double scale)
{
    return qRound(pixels * kTwipsPerPixel / scale);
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

InputPlaces inputPlaces()
{
    InputPlaces p;
    // First row: both labels (design tops 120, heights 195 and 255) take the row's combo boxes'
    // 60 to 375.
    p.categoryLabel = QRect(180, 60, 735, 315);
    p.categories = QRect(960, 60, 1935, 315);
    p.findLabel = QRect(3240, 60, 375, 315);
    p.keywords = QRect(3660, 60, 3015, 315);
    // Second row: the check box (design 540 to 735) spans its combo box's 480 to 795.
    p.connectUsing = QRect(180, 480, 2295, 315);
    p.connections = QRect(2520, 480, 4155, 315);
    // Third row, no combo box: centred where the design has it (840 to 1095), as tall as a row.
    p.disconnect = QRect(180, 810, 3735, 315);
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
