/*
 * Keeps the list of sources a search can use, merged from shipped files and the user's own, and
 * edits only the user's folder. load() reads the shipped files first and lays the user's over them
 * by id: a whole source replaces the shipped one, a file holding just the enabled key switches it.
 * setEnabled(), remove() and add() load before they decide and again after writing, so the entries
 * match the disk. Presets are templates kept apart from the entries; fillPreset() makes one into a
 * source object that add() can write. The rule checker is shared by all catalogs and has to be
 * registered before the first load() to take part in it.
 */
#include "sources/sourcecatalog.h"

#include "text/printabletext.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMap>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>

namespace {

const QLatin1String kEnabledKey("enabled");
const QLatin1String kOriginPlaceholder("{origin}");

using Text::oneLine;

SourceFile::RuleChecker &registeredChecker()
{
    static SourceFile::RuleChecker checker;
    return checker;
}

// The *.json files of the folders by id, the first folder holding an id giving it.
QMap<QString, QString> jsonFilesById(const QStringList &folders)
{
    QMap<QString, QString> files;
    for (const QString &folder : folders) {
        const QDir dir(folder);
        const QStringList names = dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name);
        for (const QString &name : names) {
            const QString path = dir.filePath(name);
            // Folder order is precedence: with shop.json in two folders, the path from the earlier
            // one stays and the later file is ignored.
            if (!files.contains(SourceFile::idOf(path)))
                files.insert(SourceFile::idOf(path), path);
        }
    }
    return files;
}

QStringList dataFolders(const QString &sub)
{
    QStringList folders;
    const QStringList locations = QStandardPaths::standardLocations(QStandardPaths::GenericDataLocation);
    for (const QString &location : locations)
        folders.append(location + QStringLiteral("/cartolan/") + sub);
    // The application's folder is known only once an application object exists; without one, just
    // the standard locations are searched.
    if (QCoreApplication::instance())
        folders.append(QCoreApplication::applicationDirPath() + QStringLiteral("/../share/cartolan/") + sub);
    QStringList unique;
    for (const QString &folder : std::as_const(folders)) {
        // Cleaning comes before comparing, since /usr/bin/../share/cartolan/sources and
        // /usr/share/cartolan/sources are one folder but different strings.
        const QString clean = QDir::cleanPath(folder);
        if (!unique.contains(clean))
            unique.append(clean);
    }
    return unique;
}

// A user's file that only switches a shipped source on or off.
bool isSwitchOnly(const QJsonObject &object)
{
    // Both tests matter: {"enabled": false} is a switch, while {"enabled": "no"} or a second key
    // beside it makes load() read the file as a whole source.
    return object.size() == 1 && object.value(kEnabledKey).isBool();
}

// Source files may carry a shop's key in their headers: readable by their owner only, and
// never half-written.
QString writeSource(const QString &path, const QJsonObject &object)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        return QStringLiteral("%1: cannot create the folder").arg(SourceFile::label(path));
    // QSaveFile writes to a temporary file and replaces the old one at commit(), so a failure at
    // any step leaves the old source in place. The permissions are set before the content goes in,
    // so a key is at no moment in a file open to others.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)
        || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)
        || file.write(QJsonDocument(object).toJson(QJsonDocument::Indented)) < 0 || !file.commit()) {
        return QStringLiteral("%1: cannot be written: %2").arg(SourceFile::label(path), file.errorString());
    }
    return {};
}

QString noSource(const QString &id)
{
    return QStringLiteral("no source \"%1\"").arg(oneLine(id));
}

// An address as a user types it: https when it names no scheme.
QString originOf(const QString &address)
{
    return SourceFile::originOf(address.contains(QLatin1String("://")) ? address : QStringLiteral("https://") + address);
}

} // namespace

QString SourceEntry::listLine() const
{
    const QString state = isRefused()   ? QStringLiteral("refused: ") + refusal.text()
        : definition.enabled ? QStringLiteral("enabled")
                             : QStringLiteral("disabled");
    // Five tabs leave the four middle columns empty and put the state in the sixth, where it also
    // stands for a source that was read. The definition is not used, as a refused file may have
    // filled it only in part.
    if (isRefused())
        return oneLine(id) + QStringLiteral("\t\t\t\t\t") + oneLine(state);
    const QStringList columns = {definition.id, definition.name, SourceDefinition::formatName(definition.format),
        definition.searchUrl, definition.categories.join(QLatin1Char(',')), state};
    QStringList line;
    for (const QString &column : columns)
        line.append(oneLine(column));
    return line.join(QLatin1Char('\t'));
}

SourceFolders SourceCatalog::standardFolders()
{
    SourceFolders folders;
    folders.presets = dataFolders(QStringLiteral("presets"));
    const QString only = qEnvironmentVariable("CARTOLAN_SOURCES");
    // With the variable set, the shipped list stays empty and the named folder is the only place
    // sources come from; presets are still found as usual.
    if (!only.isEmpty()) {
        folders.user = only;
        return folders;
    }
    folders.user = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
        + QStringLiteral("/Cartolan/sources");
    folders.shipped = dataFolders(QStringLiteral("sources"));
    return folders;
}

void SourceCatalog::setRuleChecker(SourceFile::RuleChecker checker)
{
    registeredChecker() = std::move(checker);
}

SourceFile::RuleChecker SourceCatalog::ruleChecker()
{
    return registeredChecker();
}

SourceCatalog::SourceCatalog(SourceFolders folders)
    : m_folders(std::move(folders))
{
}

void SourceCatalog::load()
{
    const SourceFile::RuleChecker checker = ruleChecker();
    QMap<QString, SourceEntry> byId;
    const QMap<QString, QString> shipped = jsonFilesById(m_folders.shipped);
    for (auto it = shipped.begin(); it != shipped.end(); ++it) {
        SourceEntry entry{it.key(), it.value(), true, {}, {}};
        entry.definition.shipped = true;
        entry.refusal = SourceFile::read(it.value(), checker, &entry.definition);
        byId.insert(it.key(), entry);
    }
    const QMap<QString, QString> own = jsonFilesById({m_folders.user});
    for (auto it = own.begin(); it != own.end(); ++it) {
        const QString &id = it.key();
        const QString &path = it.value();
        SourceEntry entry{id, path, false, {}, {}};
        QJsonObject object;
        if (SourceFile::readJsonFile(path, &object).isEmpty() && isSwitchOnly(object)) {
            // Nothing to switch when no shipped source has the id (it was dropped since).
            if (byId.contains(id))
                byId[id].definition.enabled = object.value(kEnabledKey).toBool();
            continue;
        }
        entry.refusal = SourceFile::read(path, checker, &entry.definition);
        // Replaces the shipped entry even when the user's file was refused, so the fault shows in
        // the list instead of the shipped source quietly taking over.
        byId.insert(id, entry);
    }
    // The map's values come in order of id, which gives the entries their order. Replacing the
    // list invalidates pointers handed out by entry(), so fetch them again after each load().
    m_entries = byId.values();
}

const SourceEntry *SourceCatalog::entry(const QString &id) const
{
    for (const SourceEntry &entry : m_entries) {
        if (entry.id == id)
            return &entry;
    }
    return nullptr;
}

QList<SourceDefinition> SourceCatalog::enabledDefinitions() const
{
    QList<SourceDefinition> definitions;
    for (const SourceEntry &entry : m_entries) {
        if (entry.isEnabled())
            definitions.append(entry.definition);
    }
    return definitions;
}

QStringList SourceCatalog::listLines() const
{
    QStringList lines;
    for (const SourceEntry &entry : m_entries)
        lines.append(entry.listLine());
    return lines;
}

QString SourceCatalog::userFile(const QString &id) const
{
    // The id goes into the path unchanged, so callers check isValidId() before they touch the
    // file.
    return m_folders.user + QLatin1Char('/') + id + QStringLiteral(".json");
}

QString SourceCatalog::shippedFile(const QString &id) const
{
    // Looks at the folders, not at the entries, because a user's file with the same id hides the
    // shipped one there.
    return jsonFilesById(m_folders.shipped).value(id);
}

QString SourceCatalog::setEnabled(const QString &id, bool enabled)
{
    load();
    if (!isValidId(id) || !entry(id))
        return noSource(id);
    const QString path = userFile(id);
    QJsonObject object;
    // An existing file keeps its other keys and gets only a new flag. Without one, the object
    // holds nothing but the flag, which is the switch load() applies to a shipped source. A file
    // that cannot be read is left untouched and its refusal returned.
    if (QFileInfo::exists(path)) {
        const SourceRefusal refusal = SourceFile::readJsonFile(path, &object);
        if (!refusal.isEmpty())
            return refusal.text();
    }
    object.insert(kEnabledKey, enabled);
    const QString fault = writeSource(path, object);
    load();
    return fault;
}

QString SourceCatalog::remove(const QString &id)
{
    load();
    const QString path = userFile(id);
    // The id is checked first, so an invalid one never reaches the disk. A file without an entry
    // is accepted too: a switch whose shipped source is gone can still be removed.
    if (!isValidId(id) || (!entry(id) && !QFileInfo::exists(path)))
        return noSource(id);
    QString fault;
    // Deleting the user's file would bring back a shipped source of the same id, so a switch set
    // to false is then written in its place. If the deletion fails, nothing is written.
    if (QFileInfo::exists(path) && !QFile::remove(path))
        fault = QStringLiteral("%1: cannot be removed").arg(SourceFile::label(path));
    else if (!shippedFile(id).isEmpty())
        fault = writeSource(path, QJsonObject{{kEnabledKey, false}});
    load();
    return fault;
}

QString SourceCatalog::add(const QString &id, const QJsonObject &source)
{
    if (!isValidId(id))
        return QStringLiteral("\"%1\" cannot be a source's id: letters, digits, '.', '_' and '-' only")
            .arg(oneLine(id));
    load();
    const QString path = userFile(id);
    // The file is looked for as well as the entry, because a leftover switch has no entry and
    // would otherwise be overwritten.
    if (entry(id) || QFileInfo::exists(path) || !shippedFile(id).isEmpty())
        return QStringLiteral("a source \"%1\" exists already").arg(id);
    SourceDefinition definition;
    // Checked before writing, so a refused source leaves no file behind.
    const SourceRefusal refusal = SourceFile::readObject(source, path, ruleChecker(), &definition);
    if (!refusal.isEmpty())
        return refusal.text();
    const QString fault = writeSource(path, source);
    load();
    return fault;
}

QList<SourcePreset> SourceCatalog::presets() const
{
    QList<SourcePreset> presets;
    const QMap<QString, QString> files = jsonFilesById(m_folders.presets);
    for (auto it = files.begin(); it != files.end(); ++it) {
        SourcePreset preset{it.key(), it.value(), {}, {}};
        // An unreadable preset stays in the list with its refusal, which fillPreset() hands back
        // to its caller.
        preset.refusal = SourceFile::readJsonFile(it.value(), &preset.object);
        presets.append(preset);
    }
    return presets;
}

SourceRefusal SourceCatalog::fillPreset(const SourcePreset &preset, const QString &address, const QString &name,
    const QString &currency, QJsonObject *source, SourceDefinition *definition)
{
    if (!preset.refusal.isEmpty())
        return preset.refusal;
    const QString label = SourceFile::label(preset.file);
    const QString origin = originOf(address);
    if (origin.isEmpty())
        return {label, {}, QStringLiteral("\"%1\" is not an http or https address").arg(oneLine(address))};
    QJsonObject object = preset.object;
    const QString searchUrl = object.value(QLatin1String("search_url")).toString();
    // Without the placeholder, every shop would get the same search address.
    if (!searchUrl.contains(kOriginPlaceholder))
        return {label, QStringLiteral("search_url"), QStringLiteral("no {origin} in a preset's template")};
    for (const QLatin1String key : {QLatin1String("search_url"), QLatin1String("vendor_link")}) {
        if (object.value(key).isString())
            object.insert(key, object.value(key).toString().replace(kOriginPlaceholder, origin));
    }
    if (!name.isEmpty())
        object.insert(QLatin1String("name"), name);
    if (!currency.isEmpty())
        object.insert(QLatin1String("currency"), currency);
    const SourceRefusal refusal = SourceFile::readObject(object, preset.file, ruleChecker(), definition);
    // The caller's source is set only on success; after a refusal it still holds what it held
    // before.
    if (refusal.isEmpty())
        *source = object;
    return refusal;
}

// Builds an id from free text: each run of other characters becomes one dash, with none at either
// end. "Joe's Shop (UK)" gives "joe-s-shop-uk". Text without a letter a to z or a digit gives an
// empty id, which isValidId() rejects.
QString SourceCatalog::idFor(const QString &text)
{
    QString id;
    for (const QChar c : text.toLower()) {
        if ((c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')))
            id += c;
        else if (!id.isEmpty() && !id.endsWith(QLatin1Char('-')))
            id += QLatin1Char('-');
    }
    // Cut before the dashes are trimmed, since the cut itself can leave one at the end.
    id.truncate(64);
    while (id.endsWith(QLatin1Char('-')))
        id.chop(1);
    return id;
}

// An id serves as a file name, so it has 1 to 128 characters, no slash and no leading dot:
// "my.shop" passes, ".." and "a/b" do not.
bool SourceCatalog::isValidId(const QString &id)
{
    // Anchored as a whole: "$" alone would let an id end in a line break.
    static const QRegularExpression pattern(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z0-9_-][A-Za-z0-9._-]{0,127}")));
    return pattern.match(id).hasMatch();
}
