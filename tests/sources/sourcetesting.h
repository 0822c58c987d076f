#pragma once

// What the sources' tests share: a definition of a test shop on a local server, and a search
// of it through the adapter that collects what the adapter said.

#include "sources/sourceadapter.h"

#include <QList>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

inline SourceDefinition testSource(SourceDefinition::Format format, const QString &origin,
                                   const QString &path)
{
    SourceDefinition definition;
    definition.id = QStringLiteral("testshop");
    definition.name = QStringLiteral("Test Shop");
    definition.searchUrl = origin + path;
    definition.format = format;
    return definition;
}

// One search of adapter, run to its end (Search returns once the adapter is done).
struct SearchRecord
{
    QList<Offer> offers;
    QStringList errors;
    int doneCount = 0;
};

inline SearchRecord searchOnce(SourceAdapter &adapter, const QString &terms,
                               const QString &category = QString())
{
    SearchRecord record;
    QObject context;
    QObject::connect(&adapter, &SearchAdapter::ItemUpdate, &context,
                     [&](const Offer &offer) { record.offers.append(offer); });
    QObject::connect(&adapter, &SearchAdapter::SearchError, &context,
                     [&](const QString &error) { record.errors.append(error); });
    QObject::connect(&adapter, &SearchAdapter::Done, &context, [&] { ++record.doneCount; });
    adapter.Search(terms, category);
    return record;
}
