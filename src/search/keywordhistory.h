#pragma once

#include <QString>
#include <QStringList>

// The keyword history as stored in the "RecentSearches" setting: every entry followed by
// one carriage return, most recent first.
namespace KeywordHistory {

// At most this many entries are loaded; the history itself holds up to ten during a run.
constexpr int kLoadLimit = 9;
constexpr int kRunLimit = 10;

// Entries up to each carriage return, empty ones included; text after the last carriage
// return is ignored.
QStringList parse(const QString &stored);
// Entries that are not blank, each followed by one carriage return.
QString serialize(const QStringList &entries);

} // namespace KeywordHistory
