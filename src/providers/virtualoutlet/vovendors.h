#pragma once

#include <QByteArray>

// The page layouts of the VirtualOutlet result page. Each category is read with one of
// them, and each has its own table of known stores.
enum class VoLayout { Product, Books, Music, Wine, Fragrance, GreetingCard };

namespace VoVendors {

// The vendor page of one offer. vendor is the cleaned store name from the item block and
// url the item link as unwrapped from the service's redirect (still percent-encoded).
// A store that the layout's table lists (whole name, ignoring case) gets its home page;
// any other gets "HTTP://" and the host of its item link: the text after "http://" up to
// the first "%2F", or all of it when the link has no "%2F". One Books store is listed under
// its lower-case domain name and reported under a capitalised form: vendor is changed then.
QByteArray vendorPage(VoLayout layout, QByteArray &vendor, const QByteArray &url);

} // namespace VoVendors
