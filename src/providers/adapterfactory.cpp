#include "providers/adapterfactory.h"

#include "providers/bottomdollar/clsbottomdollar.h"
#include "providers/imall/clsimall.h"
#include "providers/servicehosts.h"
#include "providers/shopfind/clsshopfind.h"
#include "providers/virtualoutlet/clsvirtualoutlet.h"

namespace {

template<typename Adapter>
SearchAdapter *make()
{
    return new Adapter;
}

// The service's sockets run on a shorter leash than the others.
constexpr int kBottomDollarSocketTimeoutMs = 15000;

// A row of BottomDollar's page carries its own verdict (its "details" text) and is listed
// with or without a price; the others list only offers with a price, and ShopFind and iMall
// not those whose name is a bare web address.
constexpr PageParse::ListRule kPageVerdictOnly{false, false};
constexpr PageParse::ListRule kPricedOffers{true, false};
constexpr PageParse::ListRule kPricedNamedOffers{true, true};

} // namespace

namespace AdapterFactory {

const std::array<Row, 4> &rows()
{
    static const std::array<Row, 4> table = {{
        {BottomDollarStep, clsBottomDollar::kServiceName, &ServiceHosts::bottomDollar,
         &make<clsBottomDollar>, kBottomDollarSocketTimeoutMs, kPageVerdictOnly},
        {ShopFindStep, clsShopFind::kServiceName, &ServiceHosts::shopFind, &make<clsShopFind>,
         kDefaultSocketTimeoutMs, kPricedNamedOffers},
        {IMallStep, clsiMall::kServiceName, &ServiceHosts::iMall, &make<clsiMall>,
         kDefaultSocketTimeoutMs, kPricedNamedOffers, true},
        {VirtualOutletStep, clsVirtualOutlet::kServiceName, &ServiceHosts::virtualOutlet,
         &make<clsVirtualOutlet>, kDefaultSocketTimeoutMs, kPricedOffers},
    }};
    return table;
}

std::unique_ptr<SearchAdapter> create(const Row &row)
{
    std::unique_ptr<SearchAdapter> adapter(row.create());
    adapter->setHost(row.host());
    return adapter;
}

const Row *rowFor(int step)
{
    for (const Row &row : rows()) {
        if (row.step == step)
            return &row;
    }
    return nullptr;
}

const Row *rowNamed(const char *name)
{
    for (const Row &row : rows()) {
        if (qstrcmp(row.name, name) == 0)
            return &row;
    }
    return nullptr;
}

} // namespace AdapterFactory
