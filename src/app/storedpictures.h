#pragma once

#include <QPixmap>

// A picture kept in the program as ready pixels: four bytes each (red, green, blue, alpha,
// premultiplied), row after row from the top. The build writes them from the PNG pictures in
// src/app/resources, so that opening the window decodes no picture. Measured with
// bench/run --startup: reading the two PNGs instead adds 0.7-0.8 ms to a start of about
// 20 ms (4 %), the image format plugin scan of the first QImageReader and the banner's decoding.
struct StoredPicture
{
    int width;
    int height;
    const unsigned char *pixels;

    QPixmap pixmap() const;
};

// Each picture comes drawn at 1x and at 2x (name@2x.png), so that a screen of two device
// pixels per pixel shows it sharp instead of scaled up.
extern const StoredPicture kBannerPicture;
extern const StoredPicture kBannerPicture2x;
extern const StoredPicture kSearchingStillPicture;
extern const StoredPicture kSearchingStillPicture2x;

// The one of the two drawn for the device pixel ratio (2x from 1.5 on), as a pixmap of that
// ratio: it shows at the 1x picture's size.
QPixmap storedPixmap(const StoredPicture &oneX, const StoredPicture &twoX, qreal devicePixelRatio);
