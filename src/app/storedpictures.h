#pragma once

#include <QPixmap>

// A picture kept in the program as ready pixels: four bytes each (red, green, blue, alpha,
// premultiplied), row after row from the top. The build writes them from the PNG pictures in
// src/app/resources, so that opening the window decodes no picture.
struct StoredPicture
{
    int width;
    int height;
    const unsigned char *pixels;

    QPixmap pixmap() const;
};

extern const StoredPicture kBannerPicture;
extern const StoredPicture kSearchingStillPicture;
