/*
 * Puts the module's interface in front of the library: calls are forwarded to SourceReaders or
 * answered with new objects the caller owns.
 */
#include "sources/sourcesplugin.h"

#include "sources/moduleshopdetection.h"
#include "sources/sourceadapter.h"
#include "sources/sourcereaders.h"

SearchAdapter *SourcesPlugin::createAdapter(const SourceDefinition &definition)
{
    return new SourceAdapter(definition);
}

QString SourcesPlugin::checkRule(SourceDefinition::Format format, const QString &rule)
{
    return SourceReaders::checkRule(format, rule);
}

// The cast is unchecked, so adapter must be non-null and come from createAdapter. The texts are
// returned as copies.
SourcesModule::Matched SourcesPlugin::matched(const SearchAdapter *adapter)
{
    // Every adapter the module hands out is one of its SourceAdapters.
    const SourceReaders::Reading &reading = static_cast<const SourceAdapter *>(adapter)->firstReading();
    return {reading.matched, reading.firstNodeText, reading.error};
}

ShopDetection *SourcesPlugin::createDetection()
{
    return new ModuleShopDetection;
}
