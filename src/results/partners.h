#pragma once

#include <QString>
#include <QStringView>

#include <optional>

// Turns the links of an offer from a partner store into the partner's affiliate links and
// routes every item and vendor link through Brimvex's click-through address. Called once
// for every item the result list accepts; Item and Price are never touched.
//
// Each partner rule that matches (the vendor name equals one of the rule's names, ignoring
// case, or the item link contains the rule's address text) takes a product id out of the
// item link and, when it finds one, replaces the item link with the partner's affiliate
// link; it always replaces the vendor link, and for some partners the vendor name. Rules
// are tried in a fixed order and each sees what the earlier ones left, so the last
// matching rule decides the vendor link. Both links are then passed through EscapeQuery
// and prefixed with the click-through address.
void RewritePartnerLinks(QString &vendor, QString &vendorUrl, QString &url);

namespace Partners {

// How a product id is cut out of an item link. All searches ignore case. With m the
// position of the first marker, L its length and n the length of the link (1-based):
enum class Extraction {
    Between, // from m + L up to the first delimiter found from m + L + 1 on, not included
    Rest, // from m + L to the end
    RestLessOne, // from m + L to the end, less the link's last character
    MarkerOnward, // from m to the end, the marker included
    MarkerOnwardLessOne, // from m to the end, less the link's last character
    MarkerUpTo, // from m up to the first delimiter found from m + 1 on, not included
};

// The product id the extraction finds in a link, still percent-encoded, or nothing when
// the marker or the delimiter is missing. For MarkerUpTo a non-empty `via` must occur after
// the marker, and the delimiter is looked for only after it.
std::optional<QString> extractProductId(const QString &url, Extraction kind, QStringView marker,
                                        QStringView delimiter = {}, QStringView via = {});

// The partner rules alone, without the encoding and the click-through prefix.
void applyPartnerRules(QString &vendor, QString &vendorUrl, QString &url);

} // namespace Partners
