#pragma once

#include "providers/pageparse.h"

#include <QString>

#include <array>
#include <memory>

class SearchAdapter;

// The four services as the search knows them: which step each one is, where its host
// setting comes from, how its adapter is made, and what the shared frame and the search do
// differently for it. A fifth service is one more row and its step's number
// (docs/architecture.md has the recipe); nothing else lists the services.
namespace AdapterFactory {

// The services' numbers, as the dispatch table names them; 0 is no service.
enum Step { NoStep = 0, BottomDollarStep = 1, VirtualOutletStep = 2, ShopFindStep = 3, IMallStep = 4 };

struct Row
{
    Step step;
    const char *name; // as reports show it
    QString (*host)();
    SearchAdapter *(*create)();
    // How long one blocking socket call may take.
    int socketTimeoutMs;
    // Which of the offers its page lists the service puts in the result list.
    PageParse::ListRule listRule;
    // Given up on by the watchdog while it is the last thing a search asks, the search is
    // marked as stopping at once (SearchRow::stopsWhenLastGivenUp).
    bool stopsWhenLastGivenUp = false;
};

constexpr int kDefaultSocketTimeoutMs = 30000;

// In the order the adapters are created at load: BottomDollar, ShopFind, iMall, VirtualOutlet.
const std::array<Row, 4> &rows();

// A new adapter of the row, pointed at its service's host.
std::unique_ptr<SearchAdapter> create(const Row &row);

// The row of a step; nullptr for no step.
const Row *rowFor(int step);

// The row of the service of that name (as reports show it); nullptr for none.
const Row *rowNamed(const char *name);

} // namespace AdapterFactory
