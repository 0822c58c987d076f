#pragma once

#include <QCoreApplication>
#include <QString>

class QWidget;

// The help viewer lives in a module of its own, loaded on first use (see app/latemodule.h):
// it brings Qt Help and Qt Sql, which a start that shows no help should not map.
//
// The module's one entry point makes a help window (a HelpWindow) on the given collection.
// The window is driven through its slots showContents() and showIndex(), by name, so that the
// program links nothing of the module.
using HelpWindowEntry = QWidget *(*)(const QString &collectionFile, QWidget *parent);
inline const QString kHelpModule = QStringLiteral("cartolan-help");
inline constexpr char kHelpWindowEntry[] = "cartolanHelpWindow";

// The compiled help collection in the folder of the running program.
inline QString helpCollectionPath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/cartolan.qhc");
}
