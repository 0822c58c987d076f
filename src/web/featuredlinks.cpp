/*
 * Builds the tables of names, captions and web addresses that fill the featured-sites menu and the
 * maker's web submenu; nothing here opens a page or touches a menu. Plain links come from
 * PartnerConfig through vendor(), from the affiliate network's forwarding address through
 * network(), or from fixed addresses written here. Two further entries are put together from
 * parts: one sets a home page behind the click-through address, the other exchanges the code in a
 * vendor link. The functions keep no state and build their result anew on each call, so it
 * reflects what PartnerConfig returns at that moment.
 */
#include "web/featuredlinks.h"

#include "results/partnerconfig.h"

#include "cartolan_config.h"

namespace FeaturedLinks {

namespace {

// Stores that take part through the affiliate network have no entry page of their own; the
// network forwards by store name.
const char kNetworkEntry[] = "http://www.linkhub.net/click?site=brimvex&store=";

// Goes into the query string as it stands, so it must stay free of characters that have a meaning
// there, such as & or #.
const char kMagMallPromotionCode[] = "BRIMVEXFS";
const char kBookStacksHome[] = "http://www.bookstacks.com/";
// This name and the next serve as captions, where domainCaption() adds the access key. Their
// addresses are held separately, so a change here leaves the links as they were.
const char kBookStacksDomain[] = "BookStacks.com";
const char kGreetingCardDomain[] = "CardCentral.com";

const char kMakerHomePage[] = "http://www.brimvex.com/";
const char kProductPage[] = "http://www.brimvex.com/cartolan/";
const char kContactPage[] = "http://www.brimvex.com/contact/";

// Reads one byte as one character, so a non-ASCII letter in these constants would have to be
// written as Latin-1, not UTF-8.
QString latin1(const char *text)
{
    return QString::fromLatin1(text);
}

QString vendor(Partner partner)
{
    return PartnerConfig::vendorLink(partner);
}

// The network's address ends in "store=", so the name becomes that key's value: "vitasave" gives
// "...&store=vitasave". It is appended without encoding and must therefore be a plain word that
// the network knows.
QString network(const char *store)
{
    return latin1(kNetworkEntry) + latin1(store);
}

// A caption made of a domain name, with its access key on the letter at position.
QString domainCaption(const QString &domain, int position, const QString &tail = QString())
{
    QString caption = domain + tail;
    // The position counts from zero and the ampersand goes in front of the character found there:
    // "CardCentral.com" with 1 becomes "C&ardCentral.com", which makes A the key. Qt fills up with
    // spaces when the position lies past the end, so it has to fit the name, also where the name
    // comes from PartnerConfig.
    caption.insert(position, QLatin1Char('&'));
    return caption;
}

} // namespace

// Row order is menu order. When adding a row, choose an access key that its neighbours in the same
// submenu do not use; the same letter may return in another submenu. The submenu captions also
// share their menu with the "About Featured Sites" command, which already has A.
QList<Submenu> featuredSubmenus()
{
    // Used for two entries with different keys: the Books row marks the character at index 4,
    // because B is taken there, and the Music row marks the first one and adds " Music". A new
    // vendor name can move both keys, so check them against the other rows.
    const QString amazon = PartnerConfig::bookstreamVendorName();
    // An outer row holds a control name, a caption and the list of its commands; a command holds a
    // name, a caption and a link. A store may stand in two submenus with the same link, as the
    // hardware and software rows for Partner::CyberianOutpost do, but then under different control
    // names.
    return {
        {QStringLiteral("mnuFSBooks"), QStringLiteral("&Books"), {
            {QStringLiteral("mnuFSBA1"), QStringLiteral("A&1 Books"), vendor(Partner::A1Books)},
            // "&BookServe" has B.
            {QStringLiteral("mnuFSBAmazon"), domainCaption(amazon, 4), vendor(Partner::Bookstream)},
            {QStringLiteral("mnuFSBBargain"), QStringLiteral("Bargain &Computer Books"), network("bargainbooks")},
            {QStringLiteral("mnuFSBBarnesandNoble"), QStringLiteral("Barnes and &Noble"), vendor(Partner::BarnesAndNoble)},
            {QStringLiteral("mnuFSBBooksCom"), domainCaption(latin1(kBookStacksDomain), 1),
             PartnerConfig::clickThrough() + bookStacksHome()},
            {QStringLiteral("mnuFSBBookServe"), QStringLiteral("&BookServe"), vendor(Partner::BookServe)},
            {QStringLiteral("mnuFSBKingbooks"), QStringLiteral("&Kingbooks"), vendor(Partner::Kingbooks)},
            {QStringLiteral("mnuFSBPowells"), QStringLiteral("&Powell's Books"), vendor(Partner::PowellsBooks)},
        }},
        {QStringLiteral("mnuFSComp"), QStringLiteral("Com&puter Hardware"), {
            {QStringLiteral("mnuFSCompCyberian"), QStringLiteral("&Cyberian Outpost"), vendor(Partner::CyberianOutpost)},
        }},
        {QStringLiteral("mnuFSFrag"), QStringLiteral("F&ragrances"), {
            {QStringLiteral("mnuFSFragFragNet"), QStringLiteral("&FragranceNet"), vendor(Partner::FragranceNet)},
        }},
        {QStringLiteral("mnuFSGreet"), QStringLiteral("Greet&ing Cards"), {
            {QStringLiteral("mnuFSGreetCool"), QStringLiteral("&Cool Greetings"), QStringLiteral("http://www.coolgreetings.com/?ref=brimvex")},
            {QStringLiteral("mnuFSGreetCyber"), QStringLiteral("Cyber &Greetings"), QStringLiteral("http://www.cybergreetings.com/?ref=brimvex")},
            {QStringLiteral("mnuFSGreetGreet"), domainCaption(latin1(kGreetingCardDomain), 1),
             QStringLiteral("http://www.cardcentral.com/?ref=brimvex")},
        }},
        {QStringLiteral("mnuFSHealth"), QStringLiteral("&Health"), {
            {QStringLiteral("mnuFSHNatural"), QStringLiteral("The &Natural Store"), network("naturalstore")},
            {QStringLiteral("mnuFSHealthVitaSave"), QStringLiteral("&VitaSave"), network("vitasave")},
        }},
        {QStringLiteral("mnuFSMag"), QStringLiteral("&Magazines"), {
            {QStringLiteral("mnuFSMagENews"), QStringLiteral("&Electronic Newsstand"), vendor(Partner::ElectronicNewsstand)},
            {QStringLiteral("mnuFSMagMall"), QStringLiteral("&MagMall"), magMallEntry()},
            {QStringLiteral("mnuFSMagn2"), QStringLiteral("&n2Magazines"), QStringLiteral("http://www.n2magazines.com/?partner=brimvex")},
        }},
        {QStringLiteral("mnuFSMovies"), QStringLiteral("Mo&vies"), {
            {QStringLiteral("mnuFSMoviesCDNow"), QStringLiteral("&CDNow Movies"), QStringLiteral("http://www.cdnow.com/movies/from=brimvex")},
            {QStringLiteral("mnuFSMovieReel"), QStringLiteral("&Reel"), QStringLiteral("http://www.reel.com/?ref=brimvex")},
            {QStringLiteral("mnuFSMovieVideoServe"), QStringLiteral("&VideoServe"), vendor(Partner::VideoServe)},
        }},
        {QStringLiteral("mnuFSMusic"), QStringLiteral("M&usic"), {
            {QStringLiteral("mnuFSMusicAmazon"), domainCaption(amazon, 0, QStringLiteral(" Music")),
             QStringLiteral("http://www.bookstream.com/exec/obidos/redirect-home/music/brimvex-20")},
            {QStringLiteral("mnuFSMusicCDNow"), QStringLiteral("&CDNow"), vendor(Partner::CDNow)},
            {QStringLiteral("mnuFSMusicCDUniverse"), QStringLiteral("CD &Universe"), vendor(Partner::CDUniverse)},
            {QStringLiteral("mnuFSMusicCDWorld"), QStringLiteral("CD &World"), vendor(Partner::CDWorld)},
            {QStringLiteral("mnuFSMusicBoulevard"), QStringLiteral("&Music Boulevard"), QStringLiteral("http://www.musicblvd.com/?aff=brimvex")},
            {QStringLiteral("mnuFSMusicPentagon"), QStringLiteral("&Pentagon"), vendor(Partner::Pentagon)},
            {QStringLiteral("mnuFSMusicSoundStone"), QStringLiteral("&SoundStone"), QStringLiteral("http://www.soundstone.com/?partner=brimvex")},
        }},
        {QStringLiteral("mnuFSSoft"), QStringLiteral("&Software"), {
            {QStringLiteral("mnuFSSoftCyberian"), QStringLiteral("&Cyberian Outpost"), vendor(Partner::CyberianOutpost)},
            {QStringLiteral("mnuFSSoftNet"), domainCaption(PartnerConfig::softCrateVendorName(), 0), vendor(Partner::SoftCrate)},
        }},
        {QStringLiteral("mnuFSSport"), QStringLiteral("Sporti&ng Goods"), {
            {QStringLiteral("mnuFSSportBigDeal"), QStringLiteral("[big deal] S&kate Shop"), network("bigdealskate")},
            {QStringLiteral("mnuFSSportChip"), QStringLiteral("&Chip Shot Golf"), QStringLiteral("http://www.chipshotgolf.com/?source=brimvex")},
            {QStringLiteral("mnuFSSportScape"), QStringLiteral("S&portScape"), vendor(Partner::Sportscape)},
            {QStringLiteral("mnuFSSportSite"), QStringLiteral("&SportSite"), vendor(Partner::SportSite)},
        }},
    };
}

QList<Command> makerPages()
{
    // The support address is a macro and has to expand to a string literal, since QStringLiteral
    // accepts nothing else. The row of three empty strings sets the home page apart from the rows
    // above it.
    return {
        {QStringLiteral("mnuHWOnline"), QStringLiteral("Cartolan &Page"), latin1(kProductPage)},
        {QStringLiteral("mnuHWSupport"), QStringLiteral("Online &Support"), QStringLiteral(CARTOLAN_SUPPORT_PAGE)},
        {QStringLiteral("mnuHWFeedback"), QStringLiteral("Send &Feedback"), latin1(kContactPage)},
        {QString(), QString(), QString()},
        {QStringLiteral("mnuHWHomepage"), QStringLiteral("&Brimvex Homepage"), makerHomePage()},
    };
}

QString makerHomePage()
{
    return latin1(kMakerHomePage);
}

QString magMallEntry()
{
    // The promotion code is the value of the vendor link's last query key; only the value
    // changes, so MagMall sees the same key it knows.
    const QString link = PartnerConfig::vendorLink(Partner::MagMall);
    // Keeps the link up to and including its last "=" and puts the new code behind it: a link
    // ending in "?a=1&b=OLD" ends in "?a=1&b=BRIMVEXFS" afterwards. This relies on the code being
    // the last value: a key added after it would be the one changed, and without any "="
    // lastIndexOf() gives -1, so that nothing of the link would remain.
    return link.left(link.lastIndexOf(QLatin1Char('=')) + 1) + magMallPromotionCode();
}

QString magMallPromotionCode()
{
    return latin1(kMagMallPromotionCode);
}

QString bookStacksHome()
{
    return latin1(kBookStacksHome);
}

} // namespace FeaturedLinks
