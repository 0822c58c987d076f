#include "sources/sourcesplugin.h"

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
