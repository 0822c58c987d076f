/*
 * Turns a category into the ordered list of rows a search works through. searchRows() first takes
 * the service steps that row() finds in a fixed table and names them through AdapterFactory, then
 * appends the sources that serves() lets through, sorted. A service row carries a step, a source
 * row its sourceId with the source flag set. The only data kept between calls is two constant
 * lists, each built on first use.
 */
#include "search/dispatch.h"

#include "providers/adapterfactory.h"
#include "sources/sourcedefinition.h"

#include <algorithm>

namespace {

using F = AdapterFactory::Step;

// Which adapters run for which category, in order. The last row is every other category.
struct DispatchRow
{
    // Null matches whatever is asked, so that row must stay last: row() stops at the first match
    // and would never reach a row below it.
    const char *category;
    QList<int> steps;
};

const QList<DispatchRow> &dispatchTable()
{
    static const QList<DispatchRow> table = {
        {"Greeting Cards", {F::VirtualOutletStep}},
        {"Outdoors", {F::VirtualOutletStep, F::BottomDollarStep}},
        {"Fragrances", {F::VirtualOutletStep, F::ShopFindStep}},
        {"Computer Software", {F::VirtualOutletStep, F::BottomDollarStep, F::ShopFindStep, F::IMallStep}},
        {"Books", {F::VirtualOutletStep, F::BottomDollarStep, F::ShopFindStep}},
        {nullptr, {F::BottomDollarStep, F::VirtualOutletStep, F::ShopFindStep, F::IMallStep}},
    };
    return table;
}

} // namespace

namespace Dispatch {

const QStringList &categories()
{
    static const QStringList list = {
        QStringLiteral("Books"), QStringLiteral("Computer Hardware"), QStringLiteral("Computer Software"),
        QStringLiteral("Electronics"), QStringLiteral("Fragrances"), QStringLiteral("Greeting Cards"),
        QStringLiteral("Health"), QStringLiteral("Magazines"), QStringLiteral("Movies"), QStringLiteral("Music"),
        QStringLiteral("Outdoors"), QStringLiteral("Sporting Goods"), QStringLiteral("Toys")};
    return list;
}

QList<int> row(const QString &category)
{
    for (const DispatchRow &row : dispatchTable()) {
        // "books" stops at the Books row and gives three steps; "Music" has no row of its own and
        // falls through to the null one, with four steps starting at BottomDollarStep.
        if (!row.category || category.compare(QLatin1String(row.category), Qt::CaseInsensitive) == 0)
            return row.steps;
    }
    return {};
}

namespace {

bool serves(const SourceDefinition &source, const QString &category)
{
    if (!source.enabled)
        return false;
    if (source.categories.isEmpty())
        return true;
    return source.categories.contains(category, Qt::CaseInsensitive);
}

} // namespace

SearchRows searchRows(const QString &category, const QList<SourceDefinition> &sources)
{
    SearchRows rows;
    for (int step : row(category)) {
        // Used without a null check, so a step added to the table needs its row in AdapterFactory
        // too.
        const AdapterFactory::Row *service = AdapterFactory::rowFor(step);
        SearchRow r;
        r.name = QLatin1String(service->name);
        r.step = step;
        r.stopsWhenLastGivenUp = service->stopsWhenLastGivenUp;
        rows.append(r);
    }
    // Pointers into the caller's list, which outlives this call; sorting them moves no
    // definitions.
    QList<const SourceDefinition *> serving;
    for (const SourceDefinition &source : sources) {
        if (serves(source, category))
            serving.append(&source);
    }
    // By name, then by id, so that two sources of one name keep one order from run to run.
    std::stable_sort(serving.begin(), serving.end(), [](const SourceDefinition *a, const SourceDefinition *b) {
        // "Acme" and "acme" compare equal here, so their ids decide.
        const int byName = a->name.compare(b->name, Qt::CaseInsensitive);
        return byName != 0 ? byName < 0 : a->id < b->id;
    });
    for (const SourceDefinition *source : qAsConst(serving)) {
        SearchRow r;
        r.name = source->name;
        r.source = true;
        r.sourceId = source->id;
        rows.append(r);
    }
    return rows;
}

} // namespace Dispatch
