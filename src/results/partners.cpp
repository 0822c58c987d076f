#include "results/partners.h"

#include "results/partnerconfig.h"
#include "text/escapequery.h"

#include <QList>
#include <QStringList>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

namespace Partners {

namespace {

// MagMall's search links carry the title code percent-encoded, with "%2B" where its own
// item links want a plain "+". Links without a title code can still earn the referral:
// everything after the referrer key is replaced with Brimvex's referrer id.
const auto magMallPlusEncoded = u"%2B"_s;
const auto magMallPlus = u"+"_s;
const auto magMallReferrerKey = u"REFER%3D"_s;

// What a rule does beyond the common steps.
enum class Special {
    None,
    // The id is taken only when the vendor name selected the rule: the address text alone
    // also turns up in links that are not product pages.
    IdOnlyOnVendorName,
    MagMall,
};

struct IdExtraction
{
    Extraction kind;
    QString marker;
    QString delimiter;
    QString via;
};

// The affiliate item link: prefix + id + suffix, or prefix + id + middle + id + suffix
// when there is a middle part.
struct ItemLink
{
    QString prefix;
    QString suffix;
    QString middle;
};

struct IdForm
{
    // The form applies when the item link contains this text; empty: always.
    QString when;
    IdExtraction id;
    ItemLink link;
};

struct PartnerRule
{
    QStringList vendorNames;
    // Searched for anywhere in the item link; empty: the vendor name alone selects.
    QString addressTest;
    // The first form that applies to the item link is used; none: no id.
    QList<IdForm> forms;
    QString vendorLink;
    // Empty: the vendor name stays.
    QString newVendorName = {};
    Special special = Special::None;
};

ItemLink linkOf(Partner partner)
{
    return {PartnerConfig::itemLinkPrefix(partner), PartnerConfig::itemLinkSuffix(partner), {}};
}

// The partner rules in the order they are tried. Markers and delimiters are the services'
// own texts; host fragments, templates and vendor links are Brimvex's values.
const QList<PartnerRule> &partnerRules()
{
    namespace PC = PartnerConfig;
    using K = Extraction;
    using P = Partner;
    static const QList<PartnerRule> rules = {
        // The store's name comes both with capitals and in lower case; names compare
        // ignoring case, so one extraction serves both.
        {{PC::bookstreamVendorName(), PC::bookstreamVendorName().toLower()},
         PC::hostFragment(P::Bookstream),
         {{{}, {K::Between, u"ASIN%2f"_s, u"%2f"_s, {}}, linkOf(P::Bookstream)}},
         PC::vendorLink(P::Bookstream), {}, Special::IdOnlyOnVendorName},
        {{u"Barnes & Noble"_s, u"Barnes and Noble"_s}, PC::hostFragment(P::BarnesAndNoble),
         {{{}, {K::Rest, u"isbn%3d"_s, {}, {}}, linkOf(P::BarnesAndNoble)}},
         PC::vendorLink(P::BarnesAndNoble), u"Barnes and Noble"_s},
        {{u"CDNow"_s}, PC::hostFragment(P::CDNow),
         {{{}, {K::MarkerOnward, u"ddcn"_s, {}, {}}, linkOf(P::CDNow)}}, PC::vendorLink(P::CDNow)},
        {{u"Pentagon"_s}, PC::hostFragment(P::Pentagon),
         {{{}, {K::RestLessOne, u"key%3d"_s, {}, {}}, linkOf(P::Pentagon)}},
         PC::vendorLink(P::Pentagon)},
        {{u"Powells Books"_s}, PC::hostFragment(P::PowellsBooks),
         {{{}, {K::RestLessOne, u"inkey%2Dtext%3D"_s, {}, {}}, linkOf(P::PowellsBooks)}},
         PC::vendorLink(P::PowellsBooks)},
        // The software store's vendor link takes the product id directly.
        {{PC::softCrateVendorName()}, PC::hostFragment(P::SoftCrate),
         {{{},
           {K::MarkerOnwardLessOne, u"PKIN"_s, {}, {}},
           {PC::vendorLink(P::SoftCrate), PC::itemLinkSuffix(P::SoftCrate), {}}}},
         PC::vendorLink(P::SoftCrate)},
        {{u"MagMall"_s}, PC::hostFragment(P::MagMall),
         {{{}, {K::Between, u"OCATS%3D"_s, u"%26"_s, {}}, linkOf(P::MagMall)}},
         PC::vendorLink(P::MagMall), {}, Special::MagMall},
        {{u"Kingbooks"_s}, PC::hostFragment(P::Kingbooks),
         {{{}, {K::RestLessOne, u"%2520i%2520"_s, {}, {}}, linkOf(P::Kingbooks)}},
         PC::vendorLink(P::Kingbooks)},
        {{u"BookServe"_s}, u"Store%3dBookServe"_s,
         {{{}, {K::Between, u"prnbr%3d"_s, u"%26"_s, {}}, linkOf(P::BookServe)}},
         PC::vendorLink(P::BookServe)},
        {{u"VideoServe"_s}, u"Store%3dVideoServe"_s,
         {{{}, {K::Between, u"prnbr%3d"_s, u"%26"_s, {}}, linkOf(P::VideoServe)}},
         PC::vendorLink(P::VideoServe)},
        {{u"GameServe"_s}, u"Store%3dGameServe"_s,
         {{{}, {K::Between, u"prnbr%3d"_s, u"%26"_s, {}}, linkOf(P::GameServe)}},
         PC::vendorLink(P::GameServe)},
        {{u"CDworld"_s, u"CD World"_s}, PC::hostFragment(P::CDWorld),
         {{{}, {K::Between, u"pic%3f"_s, u"%26"_s, {}}, linkOf(P::CDWorld)}},
         PC::vendorLink(P::CDWorld)},
        {{u"SportSite"_s}, PC::hostFragment(P::SportSite),
         {{{}, {K::Between, u"file%3d"_s, u"%26"_s, {}}, linkOf(P::SportSite)}},
         PC::vendorLink(P::SportSite)},
        {{u"FragranceNet"_s}, {},
         {{{}, {K::MarkerOnward, u"cgi%2Dbin"_s, {}, {}}, linkOf(P::FragranceNet)}},
         PC::vendorLink(P::FragranceNet)},
        {{u"Cyberian Outpost"_s}, {},
         {{{},
           {K::RestLessOne, u"item%3d"_s, {}, {}},
           {PC::itemLinkPrefix(P::CyberianOutpost), PC::itemLinkSuffix(P::CyberianOutpost),
            PC::cyberianOutpostMiddle()}}},
         PC::vendorLink(P::CyberianOutpost)},
        {{u"Sportscape"_s, PC::sportscapeDomainName()}, PC::hostFragment(P::Sportscape),
         {{{}, {K::MarkerUpTo, u"productpages"_s, u"%26"_s, u"spid%3d"_s}, linkOf(P::Sportscape)}},
         PC::vendorLink(P::Sportscape), u"SportScape"_s},
        {{u"Enews"_s}, PC::hostFragment(P::ElectronicNewsstand),
         {{{}, {K::Between, u"511-"_s, u"%2c"_s, {}}, linkOf(P::ElectronicNewsstand)}},
         PC::vendorLink(P::ElectronicNewsstand), u"Electronic Newsstand"_s},
        {{u"OfficeMax"_s}, PC::hostFragment(P::OfficeMax),
         {{{}, {K::Between, u"PB%5FID%3D"_s, u"%26"_s, {}}, linkOf(P::OfficeMax)}},
         PC::vendorLink(P::OfficeMax)},
        {{u"CD Universe"_s}, PC::hostFragment(P::CDUniverse),
         {{u"albuminfo"_s, {K::Between, u"LC%3D"_s, u"%26"_s, {}}, linkOf(P::CDUniverse)},
          {u"videoinfo"_s,
           {K::MarkerUpTo, u"lcc"_s, u"lk"_s, {}},
           {PC::cdUniverseVideoPrefix(), PC::cdUniverseVideoSuffix(), {}}}},
         PC::vendorLink(P::CDUniverse)},
        {{u"Books Now"_s}, PC::hostFragment(P::BooksNow),
         {{u"item%3D"_s, {K::Between, u"item%3D"_s, u"%26"_s, {}}, linkOf(P::BooksNow)},
          {u"isbn%3d"_s, {K::Between, u"isbn%3d"_s, u"&"_s, {}}, linkOf(P::BooksNow)}},
         PC::vendorLink(P::BooksNow)},
        {{u"Book Stacks"_s}, PC::hostFragment(P::BookStacks),
         {{{}, {K::Rest, u"isbn%7E"_s, {}, {}}, linkOf(P::BookStacks)}},
         PC::vendorLink(P::BookStacks)},
        {{u"A1 Books"_s}, PC::hostFragment(P::A1Books),
         {{{}, {K::Rest, u"ISBN%3D"_s, {}, {}}, linkOf(P::A1Books)}},
         PC::vendorLink(P::A1Books)},
    };
    return rules;
}

// 1-based position of the first `what` in `text` at or after position `from`, ignoring
// case; 0 when there is none.
qsizetype findFrom(const QString &text, QStringView what, qsizetype from = 1)
{
    if (from < 1 || from > text.size())
        return 0;
    return text.indexOf(what, from - 1, Qt::CaseInsensitive) + 1;
}

// Characters a to b of `text`, both included (1-based); empty when b comes before a.
QString chars(const QString &text, qsizetype a, qsizetype b)
{
    if (b < a)
        return {};
    return text.mid(a - 1, b - a + 1);
}

const IdForm *formFor(const PartnerRule &rule, const QString &url)
{
    const auto applies = [&url](const IdForm &form) {
        return form.when.isEmpty() || url.contains(form.when, Qt::CaseInsensitive);
    };
    const auto it = std::find_if(rule.forms.cbegin(), rule.forms.cend(), applies);
    return it == rule.forms.cend() ? nullptr : &*it;
}

QString buildItemLink(const ItemLink &link, const QString &id)
{
    if (link.middle.isEmpty())
        return link.prefix + id + link.suffix;
    return link.prefix + id + link.middle + id + link.suffix;
}

} // namespace

std::optional<QString> extractProductId(const QString &url, Extraction kind, QStringView marker,
                                        QStringView delimiter, QStringView via)
{
    const qsizetype m = findFrom(url, marker);
    if (m == 0)
        return std::nullopt;
    const qsizetype afterMarker = m + marker.size();
    const qsizetype n = url.size();

    switch (kind) {
    case Extraction::Between: {
        // The delimiter search starts one past the id's first character, so a delimiter
        // right after the marker is passed over.
        const qsizetype e = findFrom(url, delimiter, afterMarker + 1);
        if (e == 0)
            return std::nullopt;
        return chars(url, afterMarker, e - 1);
    }
    case Extraction::Rest:
        return chars(url, afterMarker, n);
    case Extraction::RestLessOne:
        return chars(url, afterMarker, n - 1);
    case Extraction::MarkerOnward:
        return chars(url, m, n);
    case Extraction::MarkerOnwardLessOne:
        return chars(url, m, n - 1);
    case Extraction::MarkerUpTo: {
        qsizetype from = m + 1;
        if (!via.isEmpty()) {
            const qsizetype v = findFrom(url, via, afterMarker);
            if (v == 0)
                return std::nullopt;
            from = v + via.size();
        }
        const qsizetype e = findFrom(url, delimiter, from);
        if (e == 0)
            return std::nullopt;
        return chars(url, m, e - 1);
    }
    }
    return std::nullopt;
}

void applyPartnerRules(QString &vendor, QString &vendorUrl, QString &url)
{
    for (const PartnerRule &rule : partnerRules()) {
        const bool byName = std::any_of(
                rule.vendorNames.cbegin(), rule.vendorNames.cend(), [&vendor](const QString &name) {
                    return vendor.compare(name, Qt::CaseInsensitive) == 0;
                });
        const bool byAddress =
                !rule.addressTest.isEmpty() && url.contains(rule.addressTest, Qt::CaseInsensitive);
        if (!byName && !byAddress)
            continue;

        std::optional<QString> id;
        const IdForm *form = formFor(rule, url);
        if (form && (byName || rule.special != Special::IdOnlyOnVendorName))
            id = extractProductId(url, form->id.kind, form->id.marker, form->id.delimiter,
                                  form->id.via);

        if (rule.special == Special::MagMall) {
            if (id) {
                id->replace(magMallPlusEncoded, magMallPlus, Qt::CaseInsensitive);
            } else {
                // A link with neither a title code nor the referrer key has nothing to
                // credit Brimvex with; it is left as it came.
                const qsizetype r = findFrom(url, magMallReferrerKey);
                if (r != 0)
                    url = chars(url, 1, r + magMallReferrerKey.size() - 1)
                            + PartnerConfig::magMallReferrerId();
            }
        }

        if (id)
            url = buildItemLink(form->link, *id);
        vendorUrl = rule.vendorLink;
        if (!rule.newVendorName.isEmpty())
            vendor = rule.newVendorName;
    }
}

} // namespace Partners

void RewritePartnerLinks(QString &vendor, QString &vendorUrl, QString &url)
{
    Partners::applyPartnerRules(vendor, vendorUrl, url);
    EscapeQuery(url);
    EscapeQuery(vendorUrl);
    url.prepend(PartnerConfig::clickThrough());
    vendorUrl.prepend(PartnerConfig::clickThrough());
}
