#pragma once

#include <QRect>

// The main window's geometry, in units of 1/1440 inch (twips) as the layout rules are
// written; 1440 units are 96 device-independent pixels, so 15 units make one pixel.
namespace MainLayout {

constexpr int kTwipsPerPixel = 15;
constexpr int toPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int toTwips(int pixels) { return pixels * kTwipsPerPixel; }
QRect toPixels(const QRect &twips);

// Design size of the window, outside its frame.
constexpr int kDesignOuterWidth = 8400;
constexpr int kDesignOuterHeight = 4845;
// The upper part follows the window only when it is wider than this (not at it).
constexpr int kWideThreshold = 8520;
constexpr int kStatusBarHeight = 255;

// Places of the controls that move, all in twips.
struct Places
{
    QRect line1;
    QRect line2;
    QRect tabStrip;
    QRect frame;
    QRect find;
    QRect stop;
    QRect newSearch;
    QRect banner;
    QRect animation;
    QRect results;
};

// The design places.
Places designPlaces();

// The resize rules: the result list always follows the client area; the upper part only
// when the window is not minimized and its outer width is more than kWideThreshold.
Places resized(const Places &current, int outerWidth, int clientWidth, int clientHeight, bool minimized);

} // namespace MainLayout
