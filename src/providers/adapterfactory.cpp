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

} // namespace

namespace AdapterFactory {

const std::array<Row, 4> &rows()
{
    static const std::array<Row, 4> table = {{
        {BottomDollarStep, "BottomDollar", &ServiceHosts::bottomDollar, &make<clsBottomDollar>},
        {ShopFindStep, "ShopFind", &ServiceHosts::shopFind, &make<clsShopFind>},
        {IMallStep, "iMall", &ServiceHosts::iMall, &make<clsiMall>},
        {VirtualOutletStep, "VirtualOutlet", &ServiceHosts::virtualOutlet, &make<clsVirtualOutlet>},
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

} // namespace AdapterFactory
