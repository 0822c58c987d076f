#pragma once

#include "sources/sourcesmodule.h"

#include <QObject>

// The sources module's plugin: makes SourceAdapters and checks rules with SourceReaders.
class SourcesPlugin : public QObject, public SourcesModule
{
    Q_OBJECT
    Q_PLUGIN_METADATA(IID CartolanSourcesModule_iid)
    Q_INTERFACES(SourcesModule)

public:
    SearchAdapter *createAdapter(const SourceDefinition &definition) override;
    QString checkRule(SourceDefinition::Format format, const QString &rule) override;
    Matched matched(const SearchAdapter *adapter) override;
    ShopDetection *createDetection() override;
};
