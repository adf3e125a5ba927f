// Files other programs keep, made hostile: a FIFO where a browser or the desktop keeps a file
// must not block the thread that reads it (quitting waits for that thread), and files far larger
// than any real one are refused before they are read.
#include "base/RegularFile.h"
#include "platform/linux/ChromiumHistory.h"
#include "platform/linux/ChromiumSession.h"
#include "platform/linux/FirefoxProfiles.h"
#include "platform/linux/FirefoxSession.h"
#include "platform/linux/OpenDocumentObserver.h"
#include "support/IsolatedHome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFuture>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>
#include <QtEndian>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Far above what a reader that never waits needs; only one that blocks comes near it.
constexpr int guardMs = 20000;

bool makeFifo(const QString &path)
{
    QDir().mkpath(QFileInfo(path).path());
    return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0;
}

// A writer that comes and goes gives a reader stuck opening the FIFO its end of file, so a test
// of a reader that blocks fails instead of hanging.
void release(const QString &fifo)
{
    const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0)
        ::close(fd);
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

// Grows the file to size without writing: a hole, no disk used.
bool growSparse(const QString &path, qint64 size)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool grown = ::ftruncate(fd, size) == 0;
    ::close(fd);
    return grown;
}

void appendInt(QByteArray &bytes, qint32 value)
{
    char raw[4];
    qToLittleEndian<qint32>(value, raw);
    bytes.append(raw, 4);
}

// A session log with one window holding one tab at url, as the browser writes it.
QByteArray oneTabLog(const QByteArray &url)
{
    QByteArray log("SNSS");
    appendInt(log, 3);
    const auto command = [&](quint8 id, const QByteArray &payload) {
        char size[2];
        qToLittleEndian<quint16>(quint16(payload.size() + 1), size);
        log.append(size, 2);
        log.append(char(id));
        log.append(payload);
    };
    QByteArray tabWindow;
    appendInt(tabWindow, 1); // window
    appendInt(tabWindow, 7); // tab
    command(0, tabWindow);
    QByteArray fields;
    appendInt(fields, 7); // tab
    appendInt(fields, 0); // navigation index
    appendInt(fields, qint32(url.size()));
    fields.append(url);
    while (fields.size() % 4)
        fields.append('\0');
    appendInt(fields, 0); // no title
    QByteArray navigation;
    appendInt(navigation, qint32(fields.size()));
    command(6, navigation + fields);
    return log;
}

QStringList urlsOf(const std::optional<ChromiumSession::Snapshot> &snapshot)
{
    QStringList urls;
    if (snapshot) {
        for (const auto &window : snapshot->windows) {
            for (const auto &tab : window.tabs)
                urls.append(tab.url);
        }
    }
    return urls;
}

} // namespace

class TestOutsideFiles : public QObject {
    Q_OBJECT

private slots:
    void fifoIsRefusedWithoutWaiting_data()
    {
        QTest::addColumn<QString>("reader");
        QTest::newRow("Firefox's profiles.ini") << "profiles.ini";
        QTest::newRow("Firefox's session file") << "firefox session";
        QTest::newRow("Chromium's session log") << "chromium session";
        QTest::newRow("Chromium's History") << "History";
        QTest::newRow("Chromium's History write-ahead log") << "History-wal";
        QTest::newRow("the recent files list") << "recently-used.xbel";
    }

    // Each reader meets a FIFO nobody writes to: it answers nothing, at once.
    void fifoIsRefusedWithoutWaiting()
    {
        QFETCH(QString, reader);
        IsolatedHome home;
        QTemporaryDir profile;
        QString fifo;
        std::function<QString()> read;
        if (reader == QLatin1String("profiles.ini")) {
            fifo = home.path() + "/.config/mozilla/firefox/profiles.ini";
            read = [] { return FirefoxProfiles::profileOf({}, "/", 4242); };
        } else if (reader == QLatin1String("firefox session")) {
            fifo = profile.filePath("sessionstore-backups/recovery.jsonlz4");
            read = [fifo] { return FirefoxSession::read(fifo) ? QStringLiteral("a session") : QString(); };
        } else if (reader == QLatin1String("chromium session")) {
            fifo = profile.filePath("Default/Sessions/Session_13300000000000000");
            read = [fifo] { return urlsOf(ChromiumSession::read(fifo)).join(' '); };
        } else if (reader == QLatin1String("History")) {
            fifo = profile.filePath("Default/History");
            read = [fifo] { return QStringList(ChromiumHistory::titles(fifo, {"https://a/"}).values()).join(' '); };
        } else if (reader == QLatin1String("History-wal")) {
            // The database is an empty (new) one; only its write-ahead log is hostile.
            QVERIFY(writeFile(profile.filePath("Default/History"), {}));
            fifo = profile.filePath("Default/History-wal");
            const QString history = profile.filePath("Default/History");
            read = [history] {
                return QStringList(ChromiumHistory::titles(history, {"https://a/"}).values()).join(' ');
            };
        } else {
            fifo = home.dataHome() + "/recently-used.xbel";
            read = [fifo] { return LinuxOpenDocumentObserver::recentDocuments(fifo, {}).join(' '); };
        }
        QVERIFY(makeFifo(fifo));

        QFuture<QString> answer = QtConcurrent::run(read);
        QDeadlineTimer guard(guardMs);
        while (!answer.isFinished() && !guard.hasExpired())
            QThread::msleep(10);
        const bool blocked = !answer.isFinished();
        while (!answer.isFinished()) {
            release(fifo);
            QThread::msleep(10);
        }
        QVERIFY2(!blocked, "the reader waited for a writer on the FIFO");
        QCOMPARE(answer.result(), QString());
    }

    void onlyPlainFilesWithinTheLimit_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("outcome");
        QTest::addColumn<int>("copied");
        using O = RegularFile::Outcome;
        QTest::newRow("a plain file") << "file" << int(O::read) << int(O::read);
        QTest::newRow("a link to a plain file") << "link" << int(O::notRegular) << int(O::read);
        QTest::newRow("nothing") << "missing" << int(O::missing) << int(O::missing);
        QTest::newRow("a FIFO") << "fifo" << int(O::notRegular) << int(O::notRegular);
        QTest::newRow("a link to a device") << "device" << int(O::notRegular) << int(O::notRegular);
        QTest::newRow("a folder") << "folder" << int(O::notRegular) << int(O::notRegular);
        QTest::newRow("one byte over the limit") << "large" << int(O::tooLarge) << int(O::tooLarge);
        QTest::newRow("unreadable") << "unreadable" << int(O::failed) << int(O::failed);
    }

    // The shared reader (links refused, as for the recent files list) and the copy (links
    // followed, as for History), and the copy never leaves part of a file behind.
    void onlyPlainFilesWithinTheLimit()
    {
        QFETCH(QString, kind);
        QFETCH(int, outcome);
        QFETCH(int, copied);
        constexpr qint64 limit = 1000;
        QTemporaryDir dir;
        const QString path = dir.filePath("outside");
        const QString real = dir.filePath("real");
        const QByteArray content(limit, 'c');
        QVERIFY(writeFile(real, content));
        if (kind == QLatin1String("file"))
            QVERIFY(writeFile(path, content));
        else if (kind == QLatin1String("link"))
            QVERIFY(QFile::link(real, path));
        else if (kind == QLatin1String("fifo"))
            QVERIFY(makeFifo(path));
        else if (kind == QLatin1String("device"))
            QVERIFY(QFile::link("/dev/zero", path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else if (kind == QLatin1String("large"))
            QVERIFY(writeFile(path, content + 'x'));
        else if (kind == QLatin1String("unreadable")) {
            QVERIFY(writeFile(path, content));
            QVERIFY(QFile::setPermissions(path, QFileDevice::WriteOwner));
            if (::geteuid() == 0)
                QSKIP("root reads every file");
        }

        const RegularFile::Contents read = RegularFile::read(path, limit, RegularFile::Links::refuse);
        QCOMPARE(int(read.outcome), outcome);
        QCOMPARE(read.bytes, read ? content : QByteArray());

        const QString copy = dir.filePath("copy");
        QCOMPARE(int(RegularFile::copy(path, copy, limit)), copied);
        QCOMPARE(QFile::exists(copy), copied == int(RegularFile::Outcome::read));
        if (QFile::exists(copy)) {
            QFile file(copy);
            QVERIFY(file.open(QIODevice::ReadOnly));
            QCOMPARE(file.readAll(), content);
            QCOMPARE(file.permissions(),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadUser | QFileDevice::WriteUser);
            // A copy never replaces what is already there.
            QCOMPARE(int(RegularFile::copy(path, copy, limit)), int(RegularFile::Outcome::failed));
        }
    }

    // A session log over the cap is refused unread, however little of it is on disk.
    void chromiumSessionLogIsCapped()
    {
        QTemporaryDir profile;
        const QString log = profile.filePath("Session_13300000000000000");
        QVERIFY(writeFile(log, oneTabLog("https://a.example/")));
        QCOMPARE(urlsOf(ChromiumSession::read(log)), QStringList{"https://a.example/"});
        // At the cap the log is still read: the hole after the commands ends the replay.
        QVERIFY(growSparse(log, ChromiumSession::maxLogBytes));
        QCOMPARE(urlsOf(ChromiumSession::read(log)), QStringList{"https://a.example/"});
        QVERIFY(growSparse(log, ChromiumSession::maxLogBytes + 1));
        QCOMPARE(ChromiumSession::read(log).has_value(), false);
        QVERIFY(growSparse(log, 2LL * 1024 * 1024 * 1024));
        QCOMPARE(ChromiumSession::read(log).has_value(), false);
    }

    // A History over the cap is not copied: the tabs keep their addresses as titles.
    void historyIsCapped()
    {
        QTemporaryDir profile;
        const QString history = profile.filePath("History");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fixture");
            db.setDatabaseName(history);
            QVERIFY(db.open());
            QSqlQuery query(db);
            QVERIFY(query.exec("CREATE TABLE urls(url LONGVARCHAR, title LONGVARCHAR, last_visit_time INTEGER)"));
            QVERIFY(query.exec("INSERT INTO urls VALUES('https://a/', 'Title of a', 1)"));
            db.close();
        }
        QSqlDatabase::removeDatabase("fixture");
        QCOMPARE(ChromiumHistory::titles(history, {"https://a/"}).value("https://a/"), QStringLiteral("Title of a"));
        // SQLite goes by the size in the file's header, so the hole would not change the answer.
        QVERIFY(growSparse(history, ChromiumHistory::maxDatabaseBytes + 1));
        QVERIFY(ChromiumHistory::titles(history, {"https://a/"}).isEmpty());
    }
};

QTEST_GUILESS_MAIN(TestOutsideFiles)
#include "tst_outsidefiles.moc"
