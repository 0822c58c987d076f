/*
 * Turns a tab-separated text into offers and looks them up for the page builders. loadText cleans
 * each line, has lineProblem judge it, and either appends an Offer or records a numbered problem,
 * so one bad line does not stop the rest. The lookups scan the list from the front, which keeps
 * results in catalogue order. Lookups that return a pointer point into that list: the pointer is
 * good only until the offers are loaded or set again.
 */
#include "catalogue.h"

#include <QFile>

#include <algorithm>
#include <iterator>

namespace {

struct ServiceLetter
{
    Service service;
    char letter;
};

// Both the line check and Offer::carriedBy read this table. A service without a row here would
// carry just the "*" offers, and its letter would be refused in the file.
const ServiceLetter kServiceLetters[] = {
    {Service::BottomDollar, 'B'},
    {Service::VirtualOutlet, 'V'},
    {Service::ShopFind, 'S'},
    {Service::IMall, 'I'},
};

// Has to be the whole field: "B*" is refused, because '*' is no service letter.
const QString kEveryService = QStringLiteral("*");
const QString kPartDivider = QStringLiteral(" - ");
const QString kLinkScheme = QStringLiteral("http://");
const QChar kPathStart = QLatin1Char('/');
constexpr int kFieldCount = 7;

// Every category some service serves; a misspelt one would hide its offers for good.
const QStringList kCategories = {
    QStringLiteral("Books"), QStringLiteral("Clothing"), QStringLiteral("Computer Hardware"),
    QStringLiteral("Computer Software"), QStringLiteral("Electronics"), QStringLiteral("Flowers"),
    QStringLiteral("Food"), QStringLiteral("Fragrances"), QStringLiteral("Gardening"),
    QStringLiteral("Greeting Cards"), QStringLiteral("Health"), QStringLiteral("Magazines"),
    QStringLiteral("Movies"), QStringLiteral("Music"), QStringLiteral("Office Supplies"),
    QStringLiteral("Outdoors"), QStringLiteral("Sporting Goods"), QStringLiteral("Tobacco"),
    QStringLiteral("Toys"), QStringLiteral("Wine and Spirits"),
};

// '<', '>' and '"' would end a tag or attribute, '$' would be read as the price sign.
const QString kForbiddenInText = QStringLiteral("<>\"$");
// Links also stand between apostrophes (ShopFind) and end at white space.
const QString kForbiddenInLink = QStringLiteral("<>\"$' \t");
// A path of the demo's own travels percent-encoded through Cartolan and its click-through
// and is decoded once on the way back: it keeps to characters that mean the same either way.
const QString kPathPunctuation = QStringLiteral("/._-~?=&,");

bool isPathCharacter(QChar c)
{
    // The ASCII test comes first because isLetterOrNumber also accepts letters such as 'é', which
    // would have to be encoded in a link.
    return (c.unicode() < 128 && c.isLetterOrNumber()) || kPathPunctuation.contains(c);
}

// "toycaboose" of "/toycaboose/prod/CLANGFIRE"; empty when the path names no shop.
QString shopOf(const QString &path)
{
    // The search starts behind the leading slash. In "/toycaboose/prod/CLANGFIRE" it finds index
    // 11, and the ten characters before it are the shop. "/abc" gives -1 and "//x" gives 1, so
    // neither names a shop.
    const qsizetype end = path.indexOf(kPathStart, 1);
    if (end <= 1)
        return {};
    const QString shop = path.mid(1, end - 1);
    const bool plain = std::all_of(shop.cbegin(), shop.cend(), [](QChar c) {
        return c.unicode() < 128 && (c.isLower() || c.isDigit());
    });
    return plain ? shop : QString();
}

bool holdsAny(const QString &text, const QString &characters)
{
    return std::any_of(characters.cbegin(), characters.cend(),
                       [&text](QChar c) { return text.contains(c); });
}

// Why a line cannot be an offer; empty when it can.
QString lineProblem(const QStringList &fields)
{
    // Must be the first check: the ones below read fields 0 to 6 by index.
    if (fields.size() != kFieldCount)
        return QStringLiteral("expected %1 tab-separated fields, found %2").arg(kFieldCount).arg(fields.size());
    if (!kCategories.contains(fields.at(0), Qt::CaseInsensitive))
        return QStringLiteral("unknown category \"%1\"").arg(fields.at(0));
    // An empty field passes this check, and its offer is then carried by no service.
    const QString &services = fields.at(1);
    if (services != kEveryService) {
        for (const QChar c : services) {
            const bool known = std::any_of(std::begin(kServiceLetters), std::end(kServiceLetters),
                                           [c](const ServiceLetter &s) { return c == QLatin1Char(s.letter); });
            if (!known)
                return QStringLiteral("unknown service letter '%1'").arg(c);
        }
    }
    // Fields 1 and 6 are left out because they have stricter checks of their own. Problems count
    // fields from 1, hence i + 1.
    for (int i : {0, 2, 3, 4, 5}) {
        if (holdsAny(fields.at(i), kForbiddenInText))
            return QStringLiteral("field %1 holds one of < > \" $").arg(i + 1);
    }
    // The description, field 5, may be empty.
    if (fields.at(2).isEmpty() || fields.at(3).isEmpty() || fields.at(4).isEmpty())
        return QStringLiteral("vendor, price and item must not be empty");
    const QString &link = fields.at(6);
    if (link.startsWith(kPathStart)) {
        if (shopOf(link).isEmpty() || !std::all_of(link.cbegin(), link.cend(), isPathCharacter))
            return QStringLiteral("a path must start with a shop's name in small letters, \"/shop/\", "
                                  "and hold only letters, digits and %1").arg(kPathPunctuation);
        return {};
    }
    if (!link.startsWith(kLinkScheme) || link.size() == kLinkScheme.size() || holdsAny(link, kForbiddenInLink))
        return QStringLiteral("the link must be a path or an http:// address without quotes or spaces");
    return {};
}

} // namespace

bool Offer::carriedBy(Service service) const
{
    // The category plays no part here; the caller narrows it through the list it gives to find().
    if (services == kEveryService)
        return true;
    for (const ServiceLetter &s : kServiceLetters) {
        if (s.service == service)
            return services.contains(QLatin1Char(s.letter));
    }
    return false;
}

bool Offer::matches(const QStringList &keywords) const
{
    // Needed because all_of is true for an empty list: without this test a search with no words
    // would return the whole category.
    if (keywords.isEmpty())
        return false;
    // The space keeps a word from matching across the seam: item "toy" with description "car" does
    // not match "toycar". Within the text a keyword may be part of a word, so "car" finds
    // "Postcards".
    const QString text = item + QLatin1Char(' ') + description;
    return std::all_of(keywords.cbegin(), keywords.cend(), [&text](const QString &word) {
        return text.contains(word, Qt::CaseInsensitive);
    });
}

QStringList Offer::itemParts() const
{
    // The spaces belong to the divider, so "Spider-Man" stays whole. An item without a divider
    // gives a list of one.
    return item.split(kPartDivider);
}

Catalogue::Catalogue(const QString &siteAddress)
    : m_siteAddress(siteAddress)
{
}

bool Catalogue::load(const QString &fileName, QString *error)
{
    QFile file(fileName);
    // If the file cannot be opened, the offers and problems of an earlier load stay as they were.
    // The error pointer may be null.
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return false;
    }
    loadText(QString::fromUtf8(file.readAll()));
    return true;
}

void Catalogue::loadText(const QString &text)
{
    // A load replaces the previous catalogue. The offers must also go first because the duplicate
    // check below searches them.
    m_offers.clear();
    m_problems.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines.at(i);
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        // Split first and trimmed field by field: trimming the whole line would swallow tabs at
        // its ends and change the field count.
        QStringList fields = line.split(QLatin1Char('\t'));
        for (QString &field : fields)
            field = field.trimmed();
        QString problem = lineProblem(fields);
        // offerAt sees just the lines accepted so far, so the first offer keeps a path and later
        // ones are refused. Addresses of stores elsewhere may repeat. Reading field 6 is possible
        // here because an empty problem means that there are seven fields.
        if (problem.isEmpty() && fields.at(6).startsWith(kPathStart)) {
            if (const Offer *first = offerAt(fields.at(6)))
                problem = QStringLiteral("the path is line %1's already").arg(first->id);
        }
        if (!problem.isEmpty()) {
            m_problems.append(QStringLiteral("line %1: %2").arg(i + 1).arg(problem));
            continue;
        }
        Offer offer;
        // Comments and blank lines count too, so the id matches the line in an editor and 0 is
        // never used. Inserting a line shifts the ids below it.
        offer.id = i + 1;
        offer.category = fields.at(0);
        offer.services = fields.at(1);
        offer.vendor = fields.at(2);
        offer.price = fields.at(3);
        offer.item = fields.at(4);
        offer.description = fields.at(5);
        if (fields.at(6).startsWith(kPathStart)) {
            offer.sitePath = fields.at(6);
            offer.link = m_siteAddress + offer.sitePath;
            offer.home = m_siteAddress + kPathStart + shopOf(offer.sitePath) + kPathStart;
        } else {
            offer.link = fields.at(6);
            const qsizetype hostEnd = offer.link.indexOf(kPathStart, kLinkScheme.size());
            offer.home = (hostEnd < 0 ? offer.link : offer.link.left(hostEnd)) + kPathStart;
        }
        m_offers.append(offer);
    }
}

QList<Offer> Catalogue::find(Service service, const QStringList &categories, const QStringList &keywords) const
{
    // The result holds copies, which stay usable after the catalogue is loaded again.
    QList<Offer> found;
    for (const Offer &offer : m_offers) {
        if (offer.carriedBy(service) && categories.contains(offer.category, Qt::CaseInsensitive)
            && offer.matches(keywords))
            found.append(offer);
    }
    return found;
}

const Offer *Catalogue::offerById(int id) const
{
    const auto found = std::find_if(m_offers.cbegin(), m_offers.cend(), [id](const Offer &o) { return o.id == id; });
    return found == m_offers.cend() ? nullptr : &*found;
}

const Offer *Catalogue::offerAt(const QString &sitePath) const
{
    // Offers of stores elsewhere have an empty sitePath, so an empty search would otherwise return
    // the first of them.
    if (sitePath.isEmpty())
        return nullptr;
    const auto found = std::find_if(m_offers.cbegin(), m_offers.cend(),
                                    [&sitePath](const Offer &o) { return o.sitePath == sitePath; });
    return found == m_offers.cend() ? nullptr : &*found;
}

QList<Offer> Catalogue::shopOffers(const QString &shop) const
{
    QList<Offer> found;
    for (const Offer &offer : m_offers) {
        // Without the first test an empty shop name would match the stores elsewhere, whose shopOf
        // is empty too.
        if (!offer.sitePath.isEmpty() && shopOf(offer.sitePath) == shop)
            found.append(offer);
    }
    return found;
}
