#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>

// The source files that let Cartolan search the demo's web shops, written for the ports they
// run on (--write-sources); demo/sources/ holds the same files for the default ports.
struct DemoSource
{
    QString id; // the file name without ".json"
    QJsonObject definition;
};

// The three shops' addresses, "http://127.0.0.1:<port>".
QList<DemoSource> demoSources(const QString &shopifyAddress, const QString &wooCommerceAddress,
                              const QString &schemaOrgAddress);

// Writes each as DIR/<id>.json (the folder made when missing); false with a message when one
// cannot be written.
bool writeDemoSources(const QString &folder, const QList<DemoSource> &sources, QString *error);
