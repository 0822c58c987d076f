/*
 * Makes pixmaps and icons from PNG resources, decoded by pngPicture(), and from raw pixels in a
 * StoredPicture. The program icon gives lazyIcon() its sizes at once and its decoding as a
 * function.
 */
#include "app/programicon.h"
#include "app/storedpictures.h"

#include "app/lazyicon.h"

#include <QImageReader>

const QList<int> &programIconSizes()
{
    static const QList<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QIcon programIcon()
{
    QList<QSize> sizes;
    for (int size : programIconSizes())
        sizes.append(QSize(size, size));
    return lazyIcon(
        [] {
            QIcon icon;
            for (int size : programIconSizes())
                icon.addPixmap(pngPicture(QStringLiteral(":/icons/hicolor/%1x%1/apps/cartolan.png").arg(size)));
            return icon;
        },
        sizes);
}

QIcon resultRowIcon()
{
    QIcon icon;
    for (const char *file : {":/row.png", ":/row@2x.png"})
        icon.addPixmap(pngPicture(QLatin1String(file)));
    return icon;
}

QPixmap pngPicture(const QString &path)
{
    QImageReader reader(path, QByteArrayLiteral("png"));
    reader.setAutoDetectImageFormat(false);
    // A failed read gives a null image and so a null pixmap.
    return QPixmap::fromImage(reader.read());
}

QPixmap StoredPicture::pixmap() const
{
    // The QImage wraps pixels without copying, so they must outlive it.
    return QPixmap::fromImage(QImage(pixels, width, height, width * 4, QImage::Format_RGBA8888_Premultiplied));
}

QPixmap storedPixmap(const StoredPicture &oneX, const StoredPicture &twoX, qreal devicePixelRatio)
{
    // A ratio of 1.25 takes oneX, 1.5 takes twoX.
    if (devicePixelRatio < 1.5)
        return oneX.pixmap();
    QPixmap sharp = twoX.pixmap();
    // Without this, a 32-pixel picture would be laid out 32 wide, not 16.
    sharp.setDevicePixelRatio(2);
    return sharp;
}
