#pragma once

#include "sources/sourcedefinition.h"

#include <QString>
#include <QtPlugin>

class SearchAdapter;
class ShopDetection;

// The window's way to sources: cartolan_sources (Qt Network and libxml2) as a module loaded on
// the first search that asks a source (see gui/moduleloader.h), so that a start maps none of
// those libraries. cartolan-search and the other programs link the library itself.
//
// The module holds a copy of the core's adapter frame. Connecting to the adapter's signals by
// member pointer works across the two copies (a signal is found by the caller's meta-object
// and fired by its index, the same in both); qobject_cast to SearchAdapter does not, and is
// not needed: the maker returns the type.
class SourcesModule
{
public:
    virtual ~SourcesModule() = default;
    // A source's adapter, owned by the caller.
    virtual SearchAdapter *createAdapter(const SourceDefinition &definition) = 0;
    // Whether a rule of format can be used: empty, or why not (libxml2's words for an
    // XPath that does not compile), for the catalog's checks.
    virtual QString checkRule(SourceDefinition::Format format, const QString &rule) = 0;

    // What the rules matched on the first page of the last search of an adapter that
    // createAdapter made: how many result nodes (products for schema.org), the first one's
    // text, and the rule's error when one failed; for telling why a source found nothing.
    struct Matched
    {
        int count = 0;
        QString firstText;
        QString error;
    };
    virtual Matched matched(const SearchAdapter *adapter) = 0;

    // The detection of a shop's kind from its address, for the window's Add..., owned by the
    // caller.
    virtual ShopDetection *createDetection() = 0;
};

// The version counts the interface's functions: a module of an older build is refused, not called.
#define CartolanSourcesModule_iid "com.brimvex.Cartolan.SourcesModule/2"
Q_DECLARE_INTERFACE(SourcesModule, CartolanSourcesModule_iid)

inline const QString kSourcesModule = QStringLiteral("cartolan-sources");
