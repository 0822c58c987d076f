#pragma once

#include <QString>
#include <QVariant>

// The per-user settings store: application "Cartolan", sections "Program" and "Window", INI
// form under the user's configuration folder. These keys are all there are.
namespace AppSettings {

const QString kFileAssociation = QStringLiteral("FileAssociation");
const QString kRecentSearches = QStringLiteral("RecentSearches");
// "1" when the services are asked at the same time, "0" (or never written) when one after
// another.
const QString kConcurrentSearch = QStringLiteral("ConcurrentSearch");

// Section "Window": where the main window was and what it did last, restored at the next start.
const QString kWindowSection = QStringLiteral("Window");
// QWidget::saveGeometry(): size, position and maximised state.
const QString kWindowGeometry = QStringLiteral("Geometry");
// The category of the last search.
const QString kLastCategory = QStringLiteral("Category");
// The folder of the results file last opened or saved, where the file dialogs start.
const QString kResultsFolder = QStringLiteral("ResultsFolder");

// The empty text for a key never written. ok (when given) is false when the store
// could not be read.
QString read(const QString &key, bool *ok = nullptr);
bool write(const QString &key, const QString &value);

// A key of another section; an invalid value for a key never written.
QVariant readValue(const QString &section, const QString &key);
bool writeValue(const QString &section, const QString &key, const QVariant &value);

} // namespace AppSettings
