/*
 * Holds the store-specific text from which the rules in partners.cpp build affiliate links. The
 * per-partner values sit in one constant table that valuesOf indexes by enum value, and the small
 * accessors turn one field of a row into a QString. Texts that fit no column, such as extra link
 * parts and store names, have functions of their own. Nothing here changes at run time except the
 * click-through address, which the environment can override.
 */
#include "results/partnerconfig.h"

#include "cartolan_config.h"

#include <QByteArray>
#include <QtGlobal>

#include <iterator>

namespace PartnerConfig {

namespace {

// BookServe, VideoServe and GameServe belong to one affiliate programme and share its
// tracking suffix.
const char serveSuffix[] = "&source=brimvex";

// One partner's texts, kept as pointers to string literals, so the table owns no memory and needs
// no cleanup.
struct PartnerValues
{
    // Repeats the row's position so that valuesOf can check that table and enum are in the same
    // order.
    Partner partner;
    // An empty text turns address matching off for this value: applyPartnerRules tests the item
    // link only when the rule's address text is not empty.
    const char *hostFragment;
    // Must fit the rule's extraction. Barnes & Noble's id is cut after its marker, so the prefix
    // ends in "isbn="; CDNow's id still starts with the marker "ddcn", so the prefix ends in a
    // bare "&".
    const char *itemLinkPrefix;
    const char *itemLinkSuffix;
    // For SoftCrate this is also the item link's prefix, so it has to end where a product id can
    // follow directly ("page=").
    const char *vendorLink;
};

// One row per partner, in the order of the Partner enum.
const PartnerValues partnerValues[] = {
    {Partner::Bookstream, "bookstream.com", "http://www.bookstream.com/exec/obidos/ASIN/",
     "/brimvex-20", "http://www.bookstream.com/exec/obidos/redirect-home/brimvex-20"},
    {Partner::BarnesAndNoble, "barnesandnoble.com",
     "http://shop.barnesandnoble.com/booksearch/isbnInquiry.asp?sourceid=brimvex&isbn=", "",
     "http://www.barnesandnoble.com/?sourceid=brimvex"},
    {Partner::CDNow, "cdnow.com", "http://www.cdnow.com/cgi-bin/mserver/item?refer=brimvex&", "",
     "http://www.cdnow.com/from=brimvex"},
    {Partner::Pentagon, "pentagonmusic.com",
     "http://www.pentagonmusic.com/cgi-bin/item?partner=brimvex&key=", "",
     "http://www.pentagonmusic.com/?partner=brimvex"},
    {Partner::PowellsBooks, "powells.com",
     "http://www.powells.com/cgi-bin/partner?partner_id=brimvex&searchfor=", "",
     "http://www.powells.com/cgi-bin/partner?partner_id=brimvex"},
    {Partner::SoftCrate, "softcrate.com", "", "",
     "http://www.softcrate.com/cgi-bin/affiliate.cgi?id=brimvex&page="},
    {Partner::MagMall, "magmall.com", "http://www.magmall.com/titles/",
     "/index.html?REFER=BRIMVEX", "http://www.magmall.com/?REFER=BRIMVEX"},
    {Partner::Kingbooks, "kingbooks.com", "http://www.kingbooks.com/search?ref=brimvex&isbn=", "",
     "http://www.kingbooks.com/?ref=brimvex"},
    {Partner::BookServe, "", "http://www.bookserve.com/item?prnbr=", serveSuffix,
     "http://www.bookserve.com/?source=brimvex"},
    {Partner::VideoServe, "", "http://www.videoserve.com/item?prnbr=", serveSuffix,
     "http://www.videoserve.com/?source=brimvex"},
    {Partner::GameServe, "", "http://www.gameserve.com/item?prnbr=", serveSuffix,
     "http://www.gameserve.com/?source=brimvex"},
    {Partner::CDWorld, "cdworld.com", "http://www.cdworld.com/cgi-bin/pic?",
     "&affiliate=brimvex", "http://www.cdworld.com/?affiliate=brimvex"},
    {Partner::SportSite, "sportsite.com",
     "http://www.sportsite.com/shop/partner.cgi?partner=brimvex&file=", "",
     "http://www.sportsite.com/shop/partner.cgi?partner=brimvex"},
    {Partner::FragranceNet, "", "http://www.fragrancenet.com/redirect?aff=brimvex&to=", "",
     "http://www.fragrancenet.com/?aff=brimvex"},
    {Partner::CyberianOutpost, "", "http://www.linkhub.net/click?site=brimvex&sku=", "",
     "http://www.linkhub.net/click?site=brimvex&store=outpost"},
    {Partner::Sportscape, "sportscape.com",
     "http://www.sportscape.com/cgi-bin/redirect?partner=brimvex&page=", "&ref=brimvex",
     "http://www.sportscape.com/?partner=brimvex"},
    {Partner::ElectronicNewsstand, "enews.com", "http://www.enews.com/magazines/",
     "/sub.html?source=brimvex", "http://www.enews.com/?source=brimvex"},
    {Partner::OfficeMax, "officemax.com",
     "http://www.officemax.com/product.asp?partner=brimvex&pb_id=", "&src=brimvex",
     "http://www.officemax.com/?partner=brimvex"},
    {Partner::CDUniverse, "cduniverse.com",
     "http://www.cduniverse.com/productinfo.asp?style=music&frm=brimvex&pid=", "&cart=0",
     "http://www.cduniverse.com/?frm=brimvex"},
    {Partner::BooksNow, "booksnow.com",
     "http://www.booksnow.com/cgi-bin/lookup?partner=brimvex&item=", "",
     "http://www.booksnow.com/?partner=brimvex"},
    {Partner::BookStacks, "bookstacks.com",
     "http://www.bookstacks.com/cgi-bin/books?partner=brimvex&isbn=", "",
     "http://www.bookstacks.com/?partner=brimvex"},
    {Partner::A1Books, "a1books.com", "http://www.a1books.com/cgi-bin/partner?id=brimvex&isbn=",
     "", "http://www.a1books.com/?id=brimvex"},
};

// Compares the row count with the last enumerator: A1Books is 21, so 22 rows are required. A
// partner added after A1Books must replace it here. Two swapped rows still pass, and only the
// assertion in valuesOf notices them.
static_assert(std::size(partnerValues) == static_cast<size_t>(Partner::A1Books) + 1,
              "one row of values per partner");

// Looks the row up by position, without a search. The reference stays valid for the whole run
// because the table is static.
const PartnerValues &valuesOf(Partner partner)
{
    const auto &row = partnerValues[static_cast<int>(partner)];
    // Active only in builds with assertions enabled; elsewhere a misplaced row would silently hand
    // out another store's links.
    Q_ASSERT(row.partner == partner);
    return row;
}

} // namespace

// Reads the environment on each call and caches nothing. RewritePartnerLinks calls it once for the
// item link and once for the vendor link.
QString clickThrough()
{
    // Trimming makes a variable that holds only blanks count as unset, so the built-in address is
    // used instead of a blank prefix.
    const QByteArray fromEnvironment = qgetenv("CARTOLAN_CLICKTHROUGH").trimmed();
    if (!fromEnvironment.isEmpty())
        return QString::fromLocal8Bit(fromEnvironment);
    return QString::fromLatin1(CARTOLAN_DEFAULT_CLICKTHROUGH);
}

QString vendorLink(Partner partner)
{
    return QString::fromLatin1(valuesOf(partner).vendorLink);
}

QString hostFragment(Partner partner)
{
    return QString::fromLatin1(valuesOf(partner).hostFragment);
}

QString itemLinkPrefix(Partner partner)
{
    return QString::fromLatin1(valuesOf(partner).itemLinkPrefix);
}

QString itemLinkSuffix(Partner partner)
{
    return QString::fromLatin1(valuesOf(partner).itemLinkSuffix);
}

// The Bookstream rule lists this name and its lower-case form, though its comparison ignores case
// anyway.
QString bookstreamVendorName()
{
    return QStringLiteral("Bookstream.com");
}

QString softCrateVendorName()
{
    return QStringLiteral("SoftCrate.com");
}

// A second name for the Sportscape rule beside the plain "Sportscape"; a match on either renames
// the vendor to "SportScape".
QString sportscapeDomainName()
{
    return QStringLiteral("Sportscape.com");
}

// Already percent-encoded, because it is an address carried as a parameter value inside another
// address. With the id 123 the link reads prefix, 123, this text, 123, suffix, so the id follows
// the closing "sku%3D" directly.
QString cyberianOutpostMiddle()
{
    return QStringLiteral("&url=http%3A%2F%2Fwww.outpost.com%2Fcgi-bin%2Fitem%3Fsku%3D");
}

// Ends in "&" without a parameter name because the id cut from a video link keeps its "lcc" marker
// and so brings its own beginning.
QString cdUniverseVideoPrefix()
{
    return QStringLiteral("http://www.cduniverse.com/productinfo.asp?style=movie&frm=brimvex&");
}

QString cdUniverseVideoSuffix()
{
    return QStringLiteral("&cart=0&video=1");
}

// applyPartnerRules cuts the link right after the referrer key and adds this, so whatever followed
// the key is dropped.
QString magMallReferrerId()
{
    return QStringLiteral("BRIMVEX");
}

} // namespace PartnerConfig
