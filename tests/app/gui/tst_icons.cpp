/*
 * Checks the program's pictures in each form they take: files in the source tree, compiled-in
 * resources, stored pictures, icons handed out by the style, and copies installed by the file type
 * registration. Each function ending in _data supplies the rows for the test of the same name, and
 * programIconSizes() is the common list of sides that both the files and the program icon must
 * match. Pictures are mostly compared pixel by pixel with a reference loaded separately, so a
 * wrong size, a scaled picture or a damaged one shows up as a difference.
 */
#include "search/fakeadapter.h"

#include "app/filetyperegistration.h"
#include "app/frmmain.h"
#include "app/lazyiconstyle.h"
#include "app/programicon.h"
#include "app/storedpictures.h"
#include "search/dialer.h"

#include <QDir>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QStyle>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// TEST_DATA_DIR is a string literal set by the build and joined to the path at compile time. These
// are the source files on disk, not the compiled-in resources. The order of the constants matters,
// as kHicolor is built from kResources.
const QString kResources = QStringLiteral(TEST_DATA_DIR "/../../../src/app/resources/");
const QString kHicolor = kResources + QStringLiteral("icons/hicolor/");
const QString kResultsIcon = QStringLiteral("application-x-cartolan-results");

// Keeps the order of the sides, which counts because the lists are compared element by element:
// 16, 32 gives 16x16, 32x32.
QList<QSize> squares(const QList<int> &sides)
{
    QList<QSize> sizes;
    for (int side : sides)
        sizes.append(QSize(side, side));
    return sizes;
}

} // namespace

class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    // Each side gives two rows, one per icon. The single arg() fills both places of %1, so a side
    // of 48 leads to 48x48/apps/cartolan.png and to the results icon under 48x48/mimetypes/. A
    // size added to programIconSizes() therefore needs both files.
    void themeHasEverySize_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("side");
        for (int side : programIconSizes()) {
            const QString folder = QStringLiteral("%1x%1/").arg(side);
            QTest::addRow("program icon, %d px", side) << folder + QStringLiteral("apps/cartolan.png") << side;
            QTest::addRow("results-file icon, %d px", side)
                << folder + QStringLiteral("mimetypes/") + kResultsIcon + QStringLiteral(".png") << side;
        }
    }

    void themeHasEverySize()
    {
        QFETCH(QString, file);
        QFETCH(int, side);
        const QImage image(kHicolor + file);
        // A missing file and an unreadable one both give a null image; the size check after it
        // catches a picture put in the wrong folder.
        QVERIFY2(!image.isNull(), qPrintable(file));
        QCOMPARE(image.size(), QSize(side, side));
        // This looks at the image format only: it must be able to hold transparency, whether or
        // not a pixel uses it.
        QVERIFY(image.hasAlphaChannel());
    }

    void themeHasScalableSources()
    {
        for (const QString &svg : {QStringLiteral("scalable/apps/cartolan.svg"),
                                   QStringLiteral("scalable/mimetypes/") + kResultsIcon + QStringLiteral(".svg")}) {
            QFile f(kHicolor + svg);
            QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(svg));
            // Only the opening tag is looked for as text; the drawing is not rendered.
            QVERIFY(f.readAll().contains("<svg xmlns=\"http://www.w3.org/2000/svg\""));
        }
    }

    void programIconPaintsEverySize()
    {
        const QIcon icon = programIcon();
        // The list is checked first because the pixmap sizes below would not prove it: QIcon can
        // also meet a request by scaling down a larger picture.
        QCOMPARE(icon.availableSizes(), squares(programIconSizes()));
        for (int side : programIconSizes()) {
            const QPixmap pixmap = icon.pixmap(QSize(side, side));
            QVERIFY(!pixmap.isNull());
            QCOMPARE(pixmap.size(), QSize(side, side));
        }
    }

    void ownPicturesRead_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QSize>("size");
        QTest::addRow("program icon, 16 px") << QStringLiteral(":/icons/hicolor/16x16/apps/cartolan.png") << QSize(16, 16);
        QTest::addRow("program icon, 256 px") << QStringLiteral(":/icons/hicolor/256x256/apps/cartolan.png") << QSize(256, 256);
        QTest::addRow("result row") << QStringLiteral(":/row.png") << QSize(16, 16);
        QTest::addRow("result row, 2x") << QStringLiteral(":/row@2x.png") << QSize(32, 32);
    }

    // The pictures are read as PNG with format detection off: a picture that is not plain PNG
    // would come out empty.
    void ownPicturesRead()
    {
        // Registers the resources explicitly, so the paths starting with a colon resolve even when
        // the resource file is linked in from a static library.
        Q_INIT_RESOURCE(cartolan);
        QFETCH(QString, path);
        QFETCH(QSize, size);
        const QPixmap picture = pngPicture(path);
        QCOMPARE(picture.size(), size);
        // The reference is the same resource read by Qt's ordinary loader, so the restricted
        // reading must give the same pixels, not merely the right size.
        QCOMPARE(picture.toImage(), QPixmap(path).toImage());
    }

    void rowIconSharpAtEachScale_data()
    {
        QTest::addColumn<qreal>("scale");
        QTest::addColumn<QString>("source");
        QTest::addRow("1x") << qreal(1) << QStringLiteral(":/row.png");
        QTest::addRow("2x") << qreal(2) << QStringLiteral(":/row@2x.png");
    }

    // At two device pixels per pixel the row icon is the 32-pixel picture, not the 16-pixel
    // one scaled up.
    void rowIconSharpAtEachScale()
    {
        Q_INIT_RESOURCE(cartolan);
        QFETCH(qreal, scale);
        QFETCH(QString, source);
        const QPixmap drawn = resultRowIcon().pixmap(QSize(16, 16), scale);
        // The pixmap's size counts device pixels: 16 by 16 at a scale of 2 must be 32 by 32.
        QCOMPARE(drawn.size(), QSize(16, 16) * scale);
        // Image equality also compares the pixel format, which may differ between a drawn pixmap
        // and a loaded one, so both sides are brought to one format first.
        QCOMPARE(drawn.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 pngPicture(source).toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    void storedPicturesMatchTheirSources_data()
    {
        QTest::addColumn<const StoredPicture *>("picture");
        QTest::addColumn<QString>("source");
        QTest::addColumn<QSize>("size");
        // The banner fills the inside of its box's one-pixel frame, so it is shown unscaled.
        QTest::addRow("banner") << &kBannerPicture << QStringLiteral("banner.png") << QSize(470, 62);
        // The 2x pictures have exactly twice the sides of their 1x partners: 470 by 62 becomes 940
        // by 124, and the still frame's 73 by 61 becomes 146 by 122.
        QTest::addRow("banner at 2x") << &kBannerPicture2x << QStringLiteral("banner@2x.png") << QSize(940, 124);
        QTest::addRow("clip's still frame") << &kSearchingStillPicture << QStringLiteral("searching-still.png")
                                            << QSize(73, 61);
        QTest::addRow("clip's still frame at 2x") << &kSearchingStillPicture2x
                                                  << QStringLiteral("searching-still@2x.png") << QSize(146, 122);
    }

    void storedPicturesMatchTheirSources()
    {
        QFETCH(const StoredPicture *, picture);
        QFETCH(QString, source);
        QFETCH(QSize, size);
        QImage original(kResources + source);
        QVERIFY(!original.isNull());
        // Qt reads a ratio from an "@2x" name; the pixels are what is compared.
        original.setDevicePixelRatio(1);
        const QPixmap stored = picture->pixmap();
        QCOMPARE(stored.size(), size);
        QCOMPARE(stored.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied),
                 original.convertToFormat(QImage::Format_ARGB32_Premultiplied));
    }

    // The rows pin the choice at these four ratios: 1.25 still takes the 1x picture and 3 stays
    // with the 2x one, as there is no larger. Where between 1.25 and 2 the choice changes is left
    // open.
    void storedPixmapForTheScreen_data()
    {
        QTest::addColumn<qreal>("ratio");
        QTest::addColumn<QSize>("pixels");
        QTest::addColumn<qreal>("pixmapRatio");
        QTest::addRow("1x") << qreal(1) << QSize(470, 62) << qreal(1);
        QTest::addRow("1.25x: the 1x picture, scaled") << qreal(1.25) << QSize(470, 62) << qreal(1);
        QTest::addRow("2x: the 2x picture") << qreal(2) << QSize(940, 124) << qreal(2);
        QTest::addRow("3x: the 2x picture, scaled") << qreal(3) << QSize(940, 124) << qreal(2);
    }

    // A screen of two device pixels per pixel gets the pictures drawn at 2x; they show at
    // the 1x picture's size.
    void storedPixmapForTheScreen()
    {
        QFETCH(qreal, ratio);
        QFETCH(QSize, pixels);
        QFETCH(qreal, pixmapRatio);
        const QPixmap banner = storedPixmap(kBannerPicture, kBannerPicture2x, ratio);
        QCOMPARE(banner.size(), pixels);
        QCOMPARE(banner.devicePixelRatio(), pixmapRatio);
        // The size in pixels divided by the pixmap's own ratio: 940 by 124 at ratio 2 is again 470
        // by 62, so the layout does not depend on which picture was chosen.
        QCOMPARE(banner.deviceIndependentSize().toSize(), QSize(470, 62));
    }

    void styleIconsAsTheStyleDrawsThem_data()
    {
        QTest::addColumn<int>("which");
        QTest::newRow("menu bar overflow") << int(QStyle::SP_ToolBarHorizontalExtensionButton);
        QTest::newRow("message box warning") << int(QStyle::SP_MessageBoxWarning);
        QTest::newRow("back arrow") << int(QStyle::SP_ArrowBack);
        QTest::newRow("file dialog list view") << int(QStyle::SP_FileDialogListView);
        QTest::newRow("title bar close") << int(QStyle::SP_TitleBarCloseButton);
    }

    // The lazy style hands out its icons unread, and they draw as the style's own.
    void styleIconsAsTheStyleDrawsThem()
    {
        QFETCH(int, which);
        const auto pixmap = QStyle::StandardPixmap(which);
        // Two separate Fusion styles are made, so the expected icons come from a style that the
        // lazy one has no part in.
        std::unique_ptr<QStyle> fusion(QStyleFactory::create(QStringLiteral("Fusion")));
        LazyIconStyle lazy(QStyleFactory::create(QStringLiteral("Fusion")));
        const QIcon expected = fusion->standardIcon(pixmap);
        const QIcon icon = lazy.standardIcon(pixmap);
        // An icon that Fusion does not provide must be null from the lazy style as well, so that
        // callers testing for null behave the same.
        QCOMPARE(icon.isNull(), expected.isNull());
        QCOMPARE(icon.availableSizes(), expected.availableSizes());
        for (int side : {16, 32}) {
            QCOMPARE(icon.actualSize(QSize(side, side)), expected.actualSize(QSize(side, side)));
            QCOMPARE(icon.pixmap(side).toImage(), expected.pixmap(side).toImage());
            // The disabled look is derived from the normal picture when it is asked for, so it is
            // compared separately.
            QCOMPARE(icon.pixmap(side, QIcon::Disabled).toImage(), expected.pixmap(side, QIcon::Disabled).toImage());
        }
    }

    void windowShowsProgramIcon()
    {
        RecordingPrompts prompts;
        NullDialer dialer;
        frmMain w(&prompts, &dialer);
        // The window is neither loaded nor shown here, so the icon has to be in place after
        // construction alone.
        QCOMPARE(w.windowIcon().availableSizes(), squares(programIconSizes()));
    }

    void registrationInstallsBothIcons()
    {
        // The program folder as the build and the package lay it out.
        QTemporaryDir program;
        // The first name is the file's place directly in the program folder; the second is its
        // path below hicolor, which serves both to find the source picture and to look up the
        // installed copy.
        const QList<QPair<QString, QString>> sources = {
            {QStringLiteral("cartolan.png"), QStringLiteral("48x48/apps/cartolan.png")},
            {QStringLiteral("cartolan.svg"), QStringLiteral("scalable/apps/cartolan.svg")},
            {QStringLiteral("results.png"), QStringLiteral("48x48/mimetypes/") + kResultsIcon + QStringLiteral(".png")},
            {QStringLiteral("results.svg"), QStringLiteral("scalable/mimetypes/") + kResultsIcon + QStringLiteral(".svg")}};
        for (const auto &source : sources)
            QVERIFY(QFile::copy(kHicolor + source.second, program.filePath(source.first)));

        QTemporaryDir data;
        FreedesktopRegistrar registrar(data.path());
        registrar.RegisterFileType(program.path());

        for (const auto &source : sources) {
            QFile installed(data.path() + QStringLiteral("/icons/hicolor/") + source.second);
            QVERIFY2(installed.open(QIODevice::ReadOnly), qPrintable(source.second));
            QFile original(program.filePath(source.first));
            QVERIFY(original.open(QIODevice::ReadOnly));
            // Compared byte for byte: the registration must copy the files as they are, without
            // encoding them again.
            QCOMPARE(installed.readAll(), original.readAll());
        }

        // The menu shows the program's own icon, listed under one main category.
        QFile desktop(data.path() + QStringLiteral("/applications/cartolan.desktop"));
        QVERIFY(desktop.open(QIODevice::ReadOnly));
        const QByteArray entry = desktop.readAll();
        // The line breaks on both sides make the whole line count, so a longer icon name or a
        // second category would fail.
        QVERIFY(entry.contains("\nIcon=cartolan\n"));
        QVERIFY(entry.contains("\nCategories=Network;\n"));
    }
};

// Supplies a main() with the application object that pixmaps and widgets need. The moc file is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestIcons)
#include "tst_icons.moc"
