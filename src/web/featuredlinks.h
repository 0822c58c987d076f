#pragma once

#include <QList>
#include <QString>

// The pages that the Featured Sites menu and the maker's web submenu open. The partner
// stores' entry links come from PartnerConfig wherever a featured entry is that partner's
// vendor link, so a changed affiliate link changes both places at once; what is kept here
// is only what the featured list has of its own.
namespace FeaturedLinks {

struct Command
{
    QString name;    // control name
    QString caption; // with its access key
    QString link;
};

struct Submenu
{
    QString name;
    QString caption;
    QList<Command> commands;
};

// The submenus of the Featured Sites menu with their commands, in menu order.
QList<Submenu> featuredSubmenus();

// The maker's pages in the order of the web submenu; a row without a name is a separator.
QList<Command> makerPages();

// The maker's home page, also behind the address label of the About box.
QString makerHomePage();

// The featured MagMall entry: the vendor link with the featured list's promotion code.
QString magMallEntry();
QString magMallPromotionCode();

// The Book Stacks home page, which the featured entry sends through the click-through
// address as it stands, unencoded.
QString bookStacksHome();

} // namespace FeaturedLinks
