#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class QCheckBox;
class QComboBox;
class QFrame;
class QLabel;
class QMainWindow;
class QProgressBar;
class QPushButton;
class QTabWidget;
class QTreeView;
class QWidget;
class ResultList;

// The main window's geometry, in units of 1/1440 inch (twips) as the layout rules are
// written; 1440 units are 96 device-independent pixels, so 15 units make one pixel. The
// window's controls are built and placed here; the window itself only wires them to the
// search and the features.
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

// The layout is measured for a classic 8-point interface font. Set for the whole program
// before the window is made, so that no control is measured in a theme's font first.
void applyInterfaceFont();

// The window's controls, named as the design names them, and the parts of its status bar.
struct Controls
{
    QFrame *Line1 = nullptr;
    QFrame *Line2 = nullptr;
    QTabWidget *TabStrip1 = nullptr;
    QWidget *Frame1 = nullptr;
    QLabel *lblSearch = nullptr;
    QComboBox *cmbCategories = nullptr;
    QLabel *lblFor = nullptr;
    QComboBox *cmbSearchTerms = nullptr;
    QCheckBox *chkConnectUsing = nullptr;
    QComboBox *cmbConnections = nullptr;
    QCheckBox *chkDisconnect = nullptr;
    QPushButton *cmdFind = nullptr;
    QPushButton *cmdStop = nullptr;
    QPushButton *cmdNewSearch = nullptr;
    QLabel *imgBanner = nullptr;
    QLabel *Ani = nullptr;
    QTreeView *lvResults = nullptr;
    QLabel *SBar = nullptr;        // the status text
    QProgressBar *prgSearch = nullptr;
    QLabel *lblProgress = nullptr; // the services and sources asked and the offers so far, beside the bar

    // Builds the controls as the design has them in window's client area and status bar:
    // their captions, their names (for tests and screen readers) and the tab order. The list
    // shows results; the banner is read out as caption.
    void build(QMainWindow *window, ResultList *results, const QString &caption);
};

// Places the built controls: the design's places drawn at one scale that fits our font, and
// the resize rules as the window's size changes.
class Engine
{
public:
    Engine(QMainWindow *window, const Controls &controls);

    // Measures the controls for the scale, fixes the sizes that do not follow the window (the
    // status bar, the fixed columns, the window's minimum) and puts the controls at the design.
    void fit();
    // The resize rules at the window's current size.
    void resize();

    // Pixels per design pixel (15 twips): more than 1 when our font needs more room than the
    // design's font had.
    double scale() const { return m_scale; }
    int pixels(int twips) const;
    // The design's outer size (the window and its frame) at the scale.
    QSize designOuterSize() const;

private:
    double fittingScale() const;
    void placeControls();
    void applyPlaces();
    void place(QWidget *widget, const QRect &twips);

    QMainWindow *m_window;
    const Controls &m_controls;
    Places m_places = designPlaces();
    double m_scale = 1.0;
};

} // namespace MainLayout
