#pragma once

#include <QRect>

// The main window's geometry, in units of 1/1440 inch (twips) as the layout rules are
// written; 1440 units are 96 device-independent pixels, so 15 units make one pixel.
namespace MainLayout {

constexpr int kTwipsPerPixel = 15;
constexpr int toPixels(int twips) { return twips / kTwipsPerPixel; }
constexpr int toTwips(int pixels) { return pixels * kTwipsPerPixel; }
QRect toPixels(const QRect &twips);

// The same at a layout scale: the design's places drawn larger, all in proportion, when our
// font needs more room than the font the design was drawn for. A rectangle is converted by
// its edges, so that neighbours that touch in twips touch in pixels too.
int toPixels(int twips, double scale);
QRect toPixels(const QRect &twips, double scale);
int toTwips(int pixels, double scale);

// Design size of the window, outside its frame.
constexpr int kDesignOuterWidth = 8400;
constexpr int kDesignOuterHeight = 4845;
// The upper part follows the window only when it is wider than this (not at it).
constexpr int kWideThreshold = 8520;
constexpr int kStatusBarHeight = 255;

// Right margin of the buttons when the upper part follows the window (client width - 1125
// is their left, 1095 their width).
constexpr int kButtonsRightMargin = 30;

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

// Places of the inputs inside Frame1, in twips. The labels and check boxes span the height of
// the combo box of their row, centred on it as in the design: a label then shares the
// baseline of its row, and a check box indicator taller than the design's fits.
struct InputPlaces
{
    QRect categoryLabel;
    QRect categories;
    QRect findLabel;
    QRect keywords;
    QRect connectUsing;
    QRect connections;
    QRect disconnect;
};
InputPlaces inputPlaces();

// The resize rules: the result list always follows the client area; the upper part only
// when the window is not minimized and its outer width is more than kWideThreshold.
Places resized(const Places &current, int outerWidth, int clientWidth, int clientHeight, bool minimized);

} // namespace MainLayout
