#pragma once

#include <QProxyStyle>

// The desktop's style, with one difference: the icons it keeps in files are read when they
// are first drawn, not when a control asks for them. Qt's menu bar asks for its overflow
// button's icon as it is made, and reading that file makes Qt load every image format plugin
// to identify it, for a button that shows only when the menus do not fit.
class LazyIconStyle : public QProxyStyle
{
    Q_OBJECT

public:
    // Wraps the style Qt would use for this desktop.
    LazyIconStyle();
    // Wraps the given style and takes it over.
    explicit LazyIconStyle(QStyle *style);

    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption *option = nullptr,
                       const QWidget *widget = nullptr) const override;
};
