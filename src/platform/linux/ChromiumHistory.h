#pragma once
// Page titles from a Chromium-family browser's History database. The browser keeps the file
// locked while it runs, so a private copy is read instead, and only read.
#include <QHash>
#include <QString>
#include <QStringList>

namespace ChromiumHistory {

// A database (or its write-ahead log) larger than this is not copied; its tabs show addresses.
constexpr qint64 maxDatabaseBytes = 256LL * 1024 * 1024;

// The latest known title of each address in urls that has one; addresses without a title, and
// every address when the file cannot be copied or read, are left out.
QHash<QString, QString> titles(const QString &historyFile, const QStringList &urls);

} // namespace ChromiumHistory
