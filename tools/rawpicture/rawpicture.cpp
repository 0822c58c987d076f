// Build step: writes the pictures the window shows at start as C++ arrays of ready pixels
// (src/app/storedpictures.h), so that no picture is decoded while the window opens.
//
//   cartolan-rawpicture OUT.cpp NAME=IN.png...
//
// Each NAME becomes a StoredPicture: its width, height, and pixels of four bytes in the order
// red, green, blue, alpha, premultiplied, row after row from the top.

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdio>

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: cartolan-rawpicture OUT.cpp NAME=IN.png...\n");
        return 2;
    }
    QByteArray out = "// Written by cartolan-rawpicture from the pictures in src/app/resources.\n"
                     "#include \"app/storedpictures.h\"\n";
    for (int i = 2; i < argc; ++i) {
        const QByteArray argument(argv[i]);
        const qsizetype equals = argument.indexOf('=');
        if (equals <= 0) {
            std::fprintf(stderr, "cartolan-rawpicture: expected NAME=FILE, got %s\n", argv[i]);
            return 2;
        }
        const QByteArray name = argument.left(equals);
        const QString file = QString::fromLocal8Bit(argument.mid(equals + 1));
        QImageReader reader(file, QByteArrayLiteral("png"));
        const QImage image = reader.read().convertToFormat(QImage::Format_RGBA8888_Premultiplied);
        if (image.isNull()) {
            std::fprintf(stderr, "cartolan-rawpicture: cannot read %s: %s\n", qPrintable(file),
                         qPrintable(reader.errorString()));
            return 1;
        }
        out += "\nalignas(4) static const unsigned char " + name + "Pixels[] = {";
        for (int y = 0; y < image.height(); ++y) {
            const uchar *line = image.constScanLine(y);
            for (int x = 0; x < image.width() * 4; ++x) {
                out += (x % 16 == 0) ? "\n    " : " ";
                out += QByteArray::number(line[x]) + ',';
            }
        }
        out += "\n};\nconst StoredPicture " + name + " = {" + QByteArray::number(image.width()) + ", "
               + QByteArray::number(image.height()) + ", " + name + "Pixels};\n";
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::WriteOnly) || file.write(out) != out.size() || !file.flush()) {
        std::fprintf(stderr, "cartolan-rawpicture: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
