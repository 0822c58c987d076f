#include "app/programicon.h"

const QList<int> &programIconSizes()
{
    static const QList<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QIcon programIcon()
{
    // Sizes are given, so no picture is read before one is painted.
    QIcon icon;
    for (int size : programIconSizes())
        icon.addFile(QStringLiteral(":/icons/hicolor/%1x%1/apps/cartolan.png").arg(size), QSize(size, size));
    return icon;
}
