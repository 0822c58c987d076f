#include "app/lazyiconstyle.h"

#include <QApplication>
#include <QIconEngine>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

// Stands in for one of the style's icons and asks the style for it on first use. The
// option and widget of the request are not kept (neither may outlive it); what the style
// takes from them for icons, the layout direction, is taken along.
class StyleIconEngine : public QIconEngine
{
public:
    StyleIconEngine(QStyle *style, QStyle::StandardPixmap which, Qt::LayoutDirection direction)
        : m_style(style)
        , m_which(which)
        , m_direction(direction)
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
        return icon().availableSizes(mode, state);
    }

    bool isNull() override { return icon().isNull(); }
    QString key() const override { return QStringLiteral("StyleIconEngine"); }
    QIconEngine *clone() const override { return new StyleIconEngine(*this); }

private:
    const QIcon &icon()
    {
        if (!m_looked && m_style) {
            m_looked = true;
            QStyleOption option;
            option.direction = m_direction;
            m_icon = m_style->standardIcon(m_which, &option);
        }
        return m_icon;
    }

    QPointer<QStyle> m_style;
    QStyle::StandardPixmap m_which;
    Qt::LayoutDirection m_direction;
    bool m_looked = false;
    QIcon m_icon;
};

// A second instance of the style QApplication chose, so that "-style" and QT_STYLE_OVERRIDE
// hold as they would without the proxy; a proxy without a base would take the desktop's
// default and ignore them. The application's own instance cannot be wrapped: it is
// QApplication's to delete.
QStyle *desktopStyle()
{
    const QString name = QApplication::style()->name();
    QStyle *style = QStyleFactory::create(name);
    return style ? style : QStyleFactory::create(QStringLiteral("Fusion"));
}

} // namespace

LazyIconStyle::LazyIconStyle()
    : QProxyStyle(desktopStyle())
{
}

LazyIconStyle::LazyIconStyle(QStyle *style)
    : QProxyStyle(style)
{
}

QIcon LazyIconStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption *option,
                                  const QWidget *widget) const
{
    Qt::LayoutDirection direction = QGuiApplication::layoutDirection();
    if (option)
        direction = option->direction;
    else if (widget)
        direction = widget->layoutDirection();
    return QIcon(new StyleIconEngine(baseStyle(), standardIcon, direction));
}
