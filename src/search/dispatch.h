#pragma once

#include "search/searchrow.h"

#include <QList>
#include <QStringList>

struct SourceDefinition;

// Which services a category asks, and in which order: a table, from which a search's list of
// rows is filled, and the window's category list.
namespace Dispatch {

// The thirteen categories, in the order the window lists them.
const QStringList &categories();
// The steps (AdapterFactory::Step) of a category's services, in order; the category is
// compared ignoring case.
QList<int> row(const QString &category);

// What a search of the category asks, in order: the services of its row, then every enabled
// source serving it (its categories compared ignoring case; none listed serves all), in the
// order of their names. The rows have no adapters yet: the engine gives them theirs.
SearchRows searchRows(const QString &category, const QList<SourceDefinition> &sources);

} // namespace Dispatch
