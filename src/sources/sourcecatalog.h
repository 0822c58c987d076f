#pragma once

#include "sources/sourcedefinition.h"
#include "sources/sourcefile.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

// One source as the catalog found it: its definition, or why its file was refused.
struct SourceEntry
{
    QString id;
    QString file; // the file that gave it: the user's own, or a shipped one
    bool shipped = false;
    SourceDefinition definition; // read when refusal is empty
    SourceRefusal refusal;

    bool isRefused() const { return !refusal.isEmpty(); }
    bool isEnabled() const { return !isRefused() && definition.enabled; }
    // id<TAB>name<TAB>format<TAB>search_url<TAB>categories<TAB>enabled|disabled|refused: FILE: KEY: reason
    QString listLine() const;
};

// Where sources are read: the user's folder first (where writes go), then the shipped ones,
// the first of those holding an id giving it. Presets sit in data folders of their own.
struct SourceFolders
{
    QString user;
    QStringList shipped;
    QStringList presets;
};

// A template for a platform's shops: a source file whose search_url starts from {origin}.
struct SourcePreset
{
    QString id;
    QString file;
    QJsonObject object;
    SourceRefusal refusal; // when the file is not a JSON object
};

// The sources a search may ask: every *.json of the folders, a user's file overriding a
// shipped one of the same id, and a user's file holding only {"enabled": ...} switching the
// shipped source of its id on or off. A refused file is an entry too, so that the list can
// say why; every other file still loads.
class SourceCatalog
{
public:
    // $XDG_CONFIG_HOME/Cartolan/sources, then cartolan/sources of each data folder and the
    // program's own ../share/cartolan/sources; only $CARTOLAN_SOURCES when that is set.
    // Presets: cartolan/presets of the data folders and ../share/cartolan/presets.
    static SourceFolders standardFolders();

    // The check of the formats' rules (XPath needs a library the core does not link); a
    // reason such as "XPath error: ..." for a wrong rule, nothing for a good one. Shared by
    // every catalog in the process; key paths of json sources are checked in any case.
    static void setRuleChecker(SourceFile::RuleChecker checker);
    static SourceFile::RuleChecker ruleChecker();

    explicit SourceCatalog(SourceFolders folders = standardFolders());

    const SourceFolders &folders() const { return m_folders; }

    // Reads the folders again.
    void load();
    // In id order; valid until the next load or write.
    const QList<SourceEntry> &entries() const { return m_entries; }
    const SourceEntry *entry(const QString &id) const;
    QList<SourceDefinition> enabledDefinitions() const;
    QStringList listLines() const;

    // The writes return what went wrong, or nothing; each reads the folders again first and
    // after. A shipped source is never changed: the user's folder gets an override.
    QString setEnabled(const QString &id, bool enabled);
    // Deletes the user's file; a shipped source of the id is switched off.
    QString remove(const QString &id);
    // Writes a new source, checked as a file is read; an id already in use is refused.
    QString add(const QString &id, const QJsonObject &source);
    QString userFile(const QString &id) const;

    QList<SourcePreset> presets() const;
    // A preset filled in for a shop's origin (the scheme, host and port of address; https when
    // address names no scheme), with its name and currency when given, and checked. The
    // definition's id and file are the preset's until add() writes it under an id of its own.
    static SourceRefusal fillPreset(const SourcePreset &preset, const QString &address, const QString &name,
        const QString &currency, QJsonObject *source, SourceDefinition *definition);
    // An id made of a text (a shop's name or host): lower-case letters, digits and '-'.
    static QString idFor(const QString &text);
    // Letters, digits, '.', '_' and '-', not starting with '.': a file name in the folder.
    static bool isValidId(const QString &id);

private:
    QString shippedFile(const QString &id) const;

    SourceFolders m_folders;
    QList<SourceEntry> m_entries;
};
