/*
 * Maps a category name to an ordered list of adapter steps through one static table, searched from
 * the top. The category list is kept separately: five of its thirteen names have their own row,
 * and the other eight fall through to the last one.
 */
#include "search/dispatch.h"

#include "providers/adapterfactory.h"

namespace {

using F = AdapterFactory::Step;

// Which adapters run for which category, in order. The last row is every other category.
struct DispatchRow
{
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
        // The null row matches everything, so it must stay last or it would hide the rows after
        // it. "books" stops at the "Books" row with three steps; "Toys" reaches the null row and
        // gets four.
        if (!row.category || category.compare(QLatin1String(row.category), Qt::CaseInsensitive) == 0)
            return row.steps;
    }
    return {};
}

int finalStep(const QString &category)
{
    // constLast() needs a non-empty list, so each row must keep at least one step. "Books" gives
    // ShopFindStep, "Toys" gives IMallStep.
    return row(category).constLast();
}

} // namespace Dispatch
