/*
 * Copies a History database into a private temporary folder, along with its write-ahead log when
 * that can be copied too. It opens the copy read-only through a uniquely named SQLite connection
 * and looks up each address's most recently visited non-empty title. The folder and the connection
 * are both removed before returning.
 */
#include "platform/linux/ChromiumHistory.h"

#include "base/RegularFile.h"
#include "platform/linux/PlatformLogging.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <QVariant>

namespace ChromiumHistory {

QHash<QString, QString> titles(const QString &historyFile, const QStringList &urls)
{
    QHash<QString, QString> found;
    if (urls.isEmpty())
        return found;
    QTemporaryDir folder; // private (0700), removed with everything in it
    if (!folder.isValid())
        return found;
    const QString copy = folder.filePath(QStringLiteral("History"));
    const RegularFile::Outcome copied = RegularFile::copy(historyFile, copy, maxDatabaseBytes);
    if (copied != RegularFile::Outcome::read) {
        if (copied == RegularFile::Outcome::tooLarge)
            qCInfo(lcPlatform) << "Chromium History too large to copy:" << historyFile;
        return found;
    }
    // A browser in write-ahead mode keeps recent commits beside the file. Without them (none, or
    // not a plain file) the database still reads as it was at its last checkpoint.
    RegularFile::copy(historyFile + QStringLiteral("-wal"), copy + QStringLiteral("-wal"), maxDatabaseBytes);

    // A fresh connection name keeps repeated or concurrent calls from replacing one another's
    // connection.
    const QString connection = QStringLiteral("chromium-history-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(copy);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (db.open()) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (query.prepare(QStringLiteral(
                    "SELECT title FROM urls WHERE url = ? AND title <> '' ORDER BY last_visit_time DESC LIMIT 1"))) {
                for (const QString &url : urls) {
                    // A duplicate address is queried only once.
                    if (found.contains(url))
                        continue;
                    query.bindValue(0, url);
                    if (query.exec() && query.next())
                        found.insert(url, query.value(0).toString());
                    // finish releases the current result so the same prepared query can be bound
                    // again for the next address.
                    query.finish();
                }
            }
            db.close();
        }
    }
    // Called only after the inner block has destroyed db and query, because Qt expects nothing to
    // still use a connection when it is removed.
    QSqlDatabase::removeDatabase(connection);
    return found;
}

} // namespace ChromiumHistory
