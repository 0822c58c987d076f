#pragma once

#include <QString>

#include <array>
#include <memory>

class SearchAdapter;

// The four services as the search knows them: which step each one is, where its host
// setting comes from, and how its adapter is made. A fifth service is one more row.
namespace AdapterFactory {

// The search steps, one a service; 0 is no step.
enum Step { NoStep = 0, BottomDollarStep = 1, VirtualOutletStep = 2, ShopFindStep = 3, IMallStep = 4 };

struct Row
{
    Step step;
    const char *name; // as reports show it
    QString (*host)();
    SearchAdapter *(*create)();
};

// In the order the adapters are created at load: BottomDollar, ShopFind, iMall, VirtualOutlet.
const std::array<Row, 4> &rows();

// A new adapter of the row, pointed at its service's host.
std::unique_ptr<SearchAdapter> create(const Row &row);

// The row of a step; nullptr for no step.
const Row *rowFor(int step);

} // namespace AdapterFactory
