#pragma once

#include <QList>
#include <QStringList>

// Which services a category asks, and in which order: a table, read by the runs, the report
// and the window's category list.
namespace Dispatch {

// The thirteen categories, in the order the window lists them.
const QStringList &categories();
// The steps (AdapterFactory::Step) of a category's services, in order; the category is
// compared ignoring case.
QList<int> row(const QString &category);
// The step of the last service of the category's row.
int finalStep(const QString &category);

} // namespace Dispatch
