#pragma once

#include <QString>

// The per-user settings store: application "Cartolan", section "Program", INI form under
// the user's configuration folder. These keys are all there are.
namespace AppSettings {

const QString kFileAssociation = QStringLiteral("FileAssociation");
const QString kRecentSearches = QStringLiteral("RecentSearches");
// "1" when the services are asked at the same time, "0" (or never written) when one after
// another.
const QString kConcurrentSearch = QStringLiteral("ConcurrentSearch");

// The empty text for a key never written. ok (when given) is false when the store
// could not be read.
QString read(const QString &key, bool *ok = nullptr);
bool write(const QString &key, const QString &value);

} // namespace AppSettings
