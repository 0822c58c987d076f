#pragma once

#include <QString>

// The partner stores whose links Cartolan turns into affiliate links, in the order their
// rules are tried.
enum class Partner {
    Bookstream,
    BarnesAndNoble,
    CDNow,
    Pentagon,
    PowellsBooks,
    SoftCrate,
    MagMall,
    Kingbooks,
    BookServe,
    VideoServe,
    GameServe,
    CDWorld,
    SportSite,
    FragranceNet,
    CyberianOutpost,
    Sportscape,
    ElectronicNewsstand,
    OfficeMax,
    CDUniverse,
    BooksNow,
    BookStacks,
    A1Books,
};

// The built-in partner values: the click-through address, host fragments, affiliate
// templates and vendor links. This is the one place that holds them; the featured-sites
// menu reuses the vendor links and the domain-style store names from here.
namespace PartnerConfig {

// Brimvex's click-through address; the target link follows its "goto=". The build sets it
// (CARTOLAN_CLICKTHROUGH, by default the demo shops' stand-in) and the environment variable
// CARTOLAN_CLICKTHROUGH overrides it, as for the service hosts.
QString clickThrough();

// The partner's home or affiliate entry page.
QString vendorLink(Partner partner);

// The part of the partner's host name that marks an item link as the partner's. Empty for
// the partners recognised by a fixed text in the link (BookServe, VideoServe, GameServe)
// or by their vendor name alone (FragranceNet, Cyberian Outpost).
QString hostFragment(Partner partner);

// The affiliate item link is prefix + product id + suffix. SoftCrate has no prefix of its
// own (its vendor link serves), and CD Universe's video titles use the second pair below.
QString itemLinkPrefix(Partner partner);
QString itemLinkSuffix(Partner partner);

// Stores whose vendor name is their domain name, written with capitals.
QString bookstreamVendorName();
QString softCrateVendorName();
QString sportscapeDomainName();

// Cyberian Outpost's links go through an affiliate network: prefix + id + this + id, where
// this part carries the store's own product-page address, which ends in the id.
QString cyberianOutpostMiddle();

// CD Universe's item link for a video title, as opposed to an album.
QString cdUniverseVideoPrefix();
QString cdUniverseVideoSuffix();

// Appended after MagMall's "REFER%3D" when an item link carries no title code.
QString magMallReferrerId();

} // namespace PartnerConfig
