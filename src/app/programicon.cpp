#include "app/programicon.h"

#include <QIconEngine>
#include <QImageReader>

namespace {

// Answers for the sizes it was given at once and reads the pictures on the first request
// for one, then draws as an icon made of those pictures would.
class LazyPngIconEngine : public QIconEngine
{
public:
    explicit LazyPngIconEngine(const QList<QPair<int, QString>> &files)
        : m_files(files)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        loaded().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded().pixmap(size, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return loaded().actualSize(size, mode, state);
    }

    // The pictures were given for the normal, off state only, as an icon made of them lists.
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        QList<QSize> sizes;
        if (mode == QIcon::Normal && state == QIcon::Off) {
            for (const auto &file : m_files)
                sizes.append(QSize(file.first, file.first));
        }
        return sizes;
    }

    QString key() const override { return QStringLiteral("LazyPngIconEngine"); }
    QIconEngine *clone() const override { return new LazyPngIconEngine(*this); }

private:
    const QIcon &loaded()
    {
        if (m_loaded.isNull()) {
            for (const auto &file : m_files)
                m_loaded.addPixmap(pngPicture(file.second));
        }
        return m_loaded;
    }

    QList<QPair<int, QString>> m_files;
    QIcon m_loaded;
};

} // namespace

const QList<int> &programIconSizes()
{
    static const QList<int> sizes = {16, 22, 24, 32, 48, 64, 128, 256};
    return sizes;
}

QIcon programIcon()
{
    QList<QPair<int, QString>> files;
    for (int size : programIconSizes())
        files.append({size, QStringLiteral(":/icons/hicolor/%1x%1/apps/cartolan.png").arg(size)});
    return QIcon(new LazyPngIconEngine(files));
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
    return QPixmap::fromImage(reader.read());
}
