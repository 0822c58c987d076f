#include "app/lazyiconstyle.h"

#include "app/lazyicon.h"

#include <QApplication>
#include <QPointer>
#include <QStyleFactory>
#include <QStyleOption>
#include <QWidget>

namespace {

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
    // The option and widget of the request are not kept (neither may outlive it); what the
    // style takes from them for icons, the layout direction, is taken along.
    const QPointer<QStyle> style = baseStyle();
    return lazyIcon([style, standardIcon, direction] {
        if (!style)
            return QIcon();
        QStyleOption option;
        option.direction = direction;
        return style->standardIcon(standardIcon, &option);
    });
}
