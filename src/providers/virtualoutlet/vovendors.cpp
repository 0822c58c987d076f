#include "providers/virtualoutlet/vovendors.h"

#include "providers/pagetext.h"

#include <iterator>

namespace {

const QByteArray kVendorPageScheme = QByteArrayLiteral("HTTP://");
const QByteArray kLinkScheme = QByteArrayLiteral("http://");
// Item links keep their percent-encoding, so this is the first slash of the store's address.
const QByteArray kEncodedSlash = QByteArrayLiteral("%2F");

struct VendorRow
{
    const char *name;
    const char *homePage;
    const char *newName; // nullptr: the vendor keeps the name the page gives it
};

// Stores that stand in more than one table share one home page.
constexpr char kBookstreamName[] = "bookstream.com";
constexpr char kBookstreamHome[] = "HTTP://www.bookstream.com";
constexpr char kBordersHome[] = "HTTP://www.borders.com";
constexpr char kCdNowHome[] = "HTTP://www.cdnow.com";

const VendorRow kProductVendors[] = {
    {"CompUSA", "HTTP://www.compusa.com", nullptr},
    {"Cyberian Outpost", "HTTP://www.outpost.com", nullptr},
    {"Internet Hardware Outlet", "HTTP://www.ihoutlet.com/store/", nullptr},
    {"softbay.com", "HTTP://www.softbay.com", nullptr},
    {"MicroWarehouse", "HTTP://www.warehouse.com", nullptr},
    {"Mind Express", "HTTP://www.mindexpress.com/shop/", nullptr},
    {"Chumbo", "HTTP://www.chumbo.com", nullptr},
    {"gadgetgrove.com", "HTTP://www.gadgetgrove.com", nullptr},
    {"Godiva, Inc.", "HTTP://www.godiva.com", nullptr},
    {"Wal Mart", "HTTP://www.wal-mart.com", nullptr},
    {"CDNow", kCdNowHome, nullptr},
    {"reelvault.com", "HTTP://www.reelvault.com", nullptr},
    {"Discount Press", "HTTP://www.discountpress.com/magazines/", nullptr},
    {"newsrackdirect.com", "HTTP://www.newsrackdirect.com", nullptr},
    {"MagMall", "HTTP://www.magmall.com", nullptr},
    {"REI", "HTTP://www.rei.com", nullptr},
    {"Henry and June", "HTTP://www.henryandjune.com", nullptr},
    {"Lingerie Gallery", "HTTP://www.lingeriegallery.com", nullptr},
    {"OfficeMax", "HTTP://www.officemax.com", nullptr},
    {"Office Depot", "HTTP://www.officedepot.com", nullptr},
    {"Online Sports", "HTTP://www.onlinesports.com", nullptr},
    {"eToys", "HTTP://www.etoys.com", nullptr},
    {"toyharbor.com", "HTTP://www.toyharbor.com", nullptr},
};

const VendorRow kBookVendors[] = {
    {kBookstreamName, kBookstreamHome, "Bookstream.Com"},
    {"Barnes and Noble", "HTTP://www.barnesandnoble.com", nullptr},
    {"Book Stacks", "HTTP://www.books.com", nullptr},
    {"Books Now", "HTTP://www.booksnow.com", nullptr},
    {"Borders", kBordersHome, nullptr},
};

// The book store is listed here too, but music searches report it as the page names it.
const VendorRow kMusicVendors[] = {
    {kBookstreamName, kBookstreamHome, nullptr},
    {"CD Universe", "HTTP://www.cduniverse.com", nullptr},
    {"EMusic", "HTTP://www.emusic.com", nullptr},
    {"tunecrate.com", "HTTP://www.tunecrate.com", nullptr},
    {"Borders", kBordersHome, nullptr},
    {"CDNow", kCdNowHome, nullptr},
};

const VendorRow kWineVendors[] = {
    {"The Wine Broker", "HTTP://www.winebroker.com", nullptr},
};

const VendorRow kFragranceVendors[] = {
    {"The Perfume Mart", "HTTP://www.perfumemart.com", nullptr},
    {"FragranceNet", "HTTP://www.fragrancenet.com", nullptr},
};

const VendorRow kGreetingCardVendors[] = {
    {"OutPost Network", "HTTP://www.outpostnetwork.com", nullptr},
};

struct LayoutVendors
{
    VoLayout layout;
    const VendorRow *begin;
    const VendorRow *end;
};

const LayoutVendors kVendorTables[] = {
    {VoLayout::Product, std::begin(kProductVendors), std::end(kProductVendors)},
    {VoLayout::Books, std::begin(kBookVendors), std::end(kBookVendors)},
    {VoLayout::Music, std::begin(kMusicVendors), std::end(kMusicVendors)},
    {VoLayout::Wine, std::begin(kWineVendors), std::end(kWineVendors)},
    {VoLayout::Fragrance, std::begin(kFragranceVendors), std::end(kFragranceVendors)},
    {VoLayout::GreetingCard, std::begin(kGreetingCardVendors), std::end(kGreetingCardVendors)},
};

const VendorRow *findVendor(VoLayout layout, const QByteArray &vendor)
{
    for (const LayoutVendors &table : kVendorTables) {
        if (table.layout != layout)
            continue;
        for (const VendorRow *row = table.begin; row != table.end; ++row) {
            if (vendor.compare(row->name, Qt::CaseInsensitive) == 0)
                return row;
        }
    }
    return nullptr;
}

// The store's host as the item link carries it. A link that does not lead through the
// service's redirect may lack the "http://" or the "%2F"; it still gets a page, built
// from as much of it as there is.
QByteArray linkHost(const QByteArray &url)
{
    int from = 1;
    if (PageText::find(url, kLinkScheme) == 1)
        from += int(kLinkScheme.size());
    const int slash = PageText::find(url, kEncodedSlash, from);
    return PageText::between(url, from, slash != 0 ? slash : int(url.size()) + 1);
}

} // namespace

namespace VoVendors {

QByteArray vendorPage(VoLayout layout, QByteArray &vendor, const QByteArray &url)
{
    if (const VendorRow *row = findVendor(layout, vendor)) {
        if (row->newName)
            vendor = row->newName;
        return row->homePage;
    }
    return kVendorPageScheme + linkHost(url);
}

} // namespace VoVendors
