#pragma once

#include <QString>

// The per-user settings store: application "Cartolan", section "Program", INI form under
// the user's configuration folder. Only two keys exist.
namespace AppSettings {

const QString kFileAssociation = QStringLiteral("FileAssociation");
const QString kRecentSearches = QStringLiteral("RecentSearches");

// The empty text for a key never written. ok (when given) is false when the store
// could not be read.
QString read(const QString &key, bool *ok = nullptr);
bool write(const QString &key, const QString &value);

} // namespace AppSettings
