#include "app/lazyicon.h"

#include <QIconEngine>

namespace {

// Stands in for the icon that make() returns, and draws as that icon would.
class LazyIconEngine : public QIconEngine
{
public:
    LazyIconEngine(std::function<QIcon()> make, const QList<QSize> &sizes)
        : m_make(std::move(make))
        , m_sizes(sizes)
    {
    }

    void paint(QPainter *painter, const QRect &rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }

    QPixmap pixmap(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, mode, state);
    }

    QPixmap scaledPixmap(const QSize &size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }

    QSize actualSize(const QSize &size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }

    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        if (m_sizes.isEmpty())
            return icon().availableSizes(mode, state);
        // Given for the normal, off state only, as an icon made of pictures lists them.
        return (mode == QIcon::Normal && state == QIcon::Off) ? m_sizes : QList<QSize>();
    }

    bool isNull() override { return m_sizes.isEmpty() && icon().isNull(); }
    QString key() const override { return QStringLiteral("LazyIconEngine"); }
    QIconEngine *clone() const override { return new LazyIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (m_make) {
            m_icon = m_make();
            m_make = nullptr;
        }
        return m_icon;
    }

    std::function<QIcon()> m_make; // empty once the icon is made
    QList<QSize> m_sizes;
    QIcon m_icon;
};

} // namespace

QIcon lazyIcon(std::function<QIcon()> make, const QList<QSize> &sizes)
{
    return QIcon(new LazyIconEngine(std::move(make), sizes));
}
