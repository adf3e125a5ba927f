// The file manager's open folders over D-Bus: URI decoding and its bounds, a private bus with a
// small FileManager1 service of our own, and picking the front window's folder.
#include "platform/linux/FileManagerLocations.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

using Windows = FileManagerLocations::Windows; // also the published form: URIs instead of paths
using FrontOrder = QList<std::pair<QString, QString>>;
// Registers Windows with Qt's meta-type system, so it can sit in a QVariant and serve as a QTest
// data column; D-Bus marshalling is added in initTestCase by qDBusRegisterMetaType.
Q_DECLARE_METATYPE(Windows)

namespace {

// Answers Properties.Get on /org/freedesktop/FileManager1 the way it is told to.
class FakeFileManager final : public QDBusVirtualObject {
public:
    // Each mode picks the reply to Properties.Get. windows sends the configured map wrapped in a
    // D-Bus variant. stringList and variantMap send a variant of the wrong type, and plainString
    // sends an unwrapped string. error sends a D-Bus error, and silent sends nothing, so the
    // reader has to time out.
    enum class Mode { windows, stringList, variantMap, plainString, error, silent };

    // Set for each data row by readsTheService before the client reads.
    Mode mode = Mode::windows;
    // Sent as given in windows mode, so the test checks the reader's own decoding and bounds
    // against the expected column.
    Windows windows;
    // Counts the Get calls handled. The tests reset it to zero, then expect one call when the name
    // is owned and none when it is not.
    int gets = 0;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        // Any other message is declined by returning false. The interface and property arguments
        // inside a Get are not checked, so every Get gets the same reply.
        if (message.interface() != QLatin1String("org.freedesktop.DBus.Properties") ||
            message.member() != QLatin1String("Get"))
            return false;
        // Counted before the mode is looked at, so error and silent calls count too.
        ++gets;
        QVariant value;
        switch (mode) {
        case Mode::windows:
            value = QVariant::fromValue(QDBusVariant(QVariant::fromValue(windows)));
            break;
        case Mode::stringList:
            value = QVariant::fromValue(QDBusVariant(QStringList{QStringLiteral("file:///tmp")}));
            break;
        case Mode::variantMap:
            value = QVariant::fromValue(QDBusVariant(QVariantMap{{QStringLiteral("/w/1"), QStringLiteral("file:///tmp")}}));
            break;
        case Mode::plainString:
            value = QStringLiteral("file:///tmp"); // not wrapped in a variant
            break;
        case Mode::error:
            // The error reply is sent here and the function returns early, skipping the normal
            // reply below.
            connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownProperty"),
                                                     QStringLiteral("no such property")));
            return true;
        case Mode::silent:
            return true; // never answers; the caller has to give up on its own
        }
        // Reached only by the four modes that set value.
        connection.send(message.createReply(value));
        return true;
    }
};

QString fileUri(const QString &path)
{
    return QStringLiteral("file://") + QString::fromLatin1(QUrl::toPercentEncoding(path, "/"));
}

} // namespace

// Runs against a private dbus-daemon started once. Each read test joins it through a "service"
// connection, which owns org.freedesktop.FileManager1 and serves m_service. It also uses a
// separate "client" connection that reads through FileManagerLocations.
class TestFileManagerLocations : public QObject {
    Q_OBJECT

private:
    // The bus daemon. Its first output line is the bus address, and cleanupTestCase stops it.
    QProcess m_daemon;
    QString m_address;
    // Holds the service file, the bus config and, if the bus ever launches the service, the
    // "started" marker.
    QTemporaryDir m_busDir;
    // One fake shared by all rows; readsTheService reconfigures it before each read.
    FakeFileManager m_service;

    // Reads on another thread while this one keeps serving the fake file manager.
    std::optional<Windows> readFrom(const QDBusConnection &bus)
    {
        // The connection is captured by value. The 400 ms is the read's own timeout, which the
        // silent mode relies on. The 10 s wait only guards against a hung read, and qFatal ends
        // the run rather than leaving a blocked thread behind.
        QFuture<std::optional<Windows>> reading =
            QtConcurrent::run([bus] { return FileManagerLocations::read(bus, std::chrono::milliseconds(400)); });
        if (!QTest::qWaitFor([&reading] { return reading.isFinished(); }, 10000))
            qFatal("the read did not end");
        return reading.result();
    }

private slots:
    void initTestCase()
    {
        // Must come before any Windows value is sent or decoded over D-Bus.
        qDBusRegisterMetaType<Windows>();
        const QString program = QStandardPaths::findExecutable(QStringLiteral("dbus-daemon"));
        if (program.isEmpty()) {
            // With CI set to "true", a missing daemon fails the run instead of quietly skipping
            // every test.
            if (qgetenv("CI") == "true")
                QFAIL("dbus-daemon is missing");
            QSKIP("dbus-daemon is missing");
        }
        // A bus that could start a file manager on demand: one that only leaves a mark.
        QVERIFY(m_busDir.isValid());
        // The service file lets the bus auto-start org.freedesktop.FileManager1 by running touch
        // on the "started" file. A test can then tell whether any call caused activation.
        QFile service(m_busDir.filePath(QStringLiteral("services/fm.service")));
        QVERIFY(QDir().mkpath(m_busDir.filePath(QStringLiteral("services"))));
        QVERIFY(service.open(QIODevice::WriteOnly));
        service.write("[D-BUS Service]\nName=org.freedesktop.FileManager1\nExec=/usr/bin/touch " +
                      QFile::encodeName(m_busDir.filePath(QStringLiteral("started"))) + "\n");
        service.close();
        QFile config(m_busDir.filePath(QStringLiteral("bus.conf")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        // A session-type config that listens on a new socket under /tmp and takes services from
        // the directory above. It allows any name to be owned and any message sent, so the test
        // connections may claim the file manager name.
        config.write("<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                     " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                     "<busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen><servicedir>" +
                     QFile::encodeName(m_busDir.filePath(QStringLiteral("services"))) +
                     "</servicedir><policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                     "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n");
        config.close();
        // --nofork keeps the daemon itself as the child process that cleanup terminates.
        // --print-address writes the bus address to stdout as one line, which is read next.
        m_daemon.start(program, {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--nofork"),
                                 QStringLiteral("--print-address")});
        QVERIFY(m_daemon.waitForStarted());
        QVERIFY(QTest::qWaitFor([this] { return m_daemon.canReadLine(); }, 10000));
        // readLine keeps the newline, which trimmed removes before the address is used.
        m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
        QVERIFY(!m_address.isEmpty());
    }

    void cleanupTestCase()
    {
        // The named connections opened by the tests are closed before the daemon goes away.
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        if (m_daemon.state() != QProcess::NotRunning) {
            m_daemon.terminate();
            // Terminate gets a 5 s grace before kill.
            if (!m_daemon.waitForFinished(5000)) {
                m_daemon.kill();
                m_daemon.waitForFinished();
            }
        }
    }

    void localPaths_data()
    {
        QTest::addColumn<QString>("uri");
        QTest::addColumn<QString>("path"); // "" for none

        // With n = maxPathBytes, this path is n bytes: one slash plus n − 1 ASCII letters. Adding
        // 'a' gives n + 1 bytes. Dropping a letter and adding é gives n − 1 + 2 = n + 1 bytes, so
        // the limit counts UTF-8 bytes, not characters.
        const QString longest = QStringLiteral("/") + QString(FileManagerLocations::maxPathBytes - 1, u'a');
        QTest::newRow("plain") << "file:///home/ada/Projects" << "/home/ada/Projects";
        // Scheme and host match without regard to case, and localhost counts as local.
        QTest::newRow("localhost, any case") << "FILE://LocalHost/tmp/x" << "/tmp/x";
        QTest::newRow("escaped space and percent") << "file:///tmp/a%20b/100%25" << "/tmp/a b/100%";
        QTest::newRow("escaped question mark and hash") << "file:///tmp/%3F%23" << "/tmp/?#";
        QTest::newRow("escaped UTF-8") << "file:///tmp/%C3%A9t%C3%A9" << "/tmp/été";
        QTest::newRow("unescaped non-ASCII") << "file:///tmp/été" << "/tmp/été";
        QTest::newRow("trailing slash kept") << "file:///tmp/dir/" << "/tmp/dir/";
        QTest::newRow("longest path") << fileUri(longest) << longest;
        QTest::newRow("one byte too long") << fileUri(longest + u'a') << "";
        QTest::newRow("two-byte character past the limit") << fileUri(longest.chopped(1) + u'é') << "";
        // From here on every row expects no path. The cases are: not local, not absolute, carrying
        // a query or fragment, malformed escapes, NUL or line breaks, bytes that are not valid
        // UTF-8, and an empty URI.
        QTest::newRow("another host") << "file://server/share" << "";
        QTest::newRow("another scheme") << "sftp://host/home/ada" << "";
        QTest::newRow("trash") << "trash:///" << "";
        QTest::newRow("no path") << "file://" << "";
        QTest::newRow("relative") << "file:tmp/x" << "";
        QTest::newRow("query") << "file:///tmp/a?x=1" << "";
        QTest::newRow("fragment") << "file:///tmp/a#top" << "";
        QTest::newRow("bad escape") << "file:///tmp/%zz" << "";
        QTest::newRow("escape cut short") << "file:///tmp/%4" << "";
        QTest::newRow("NUL") << "file:///tmp/a%00b" << "";
        QTest::newRow("escaped line feed") << "file:///tmp/a%0Ab" << "";
        QTest::newRow("escaped carriage return") << "file:///tmp/a%0Db" << "";
        QTest::newRow("raw line feed") << "file:///tmp/a\nb" << "";
        QTest::newRow("not UTF-8") << "file:///tmp/%FF%FE" << "";
        QTest::newRow("cut UTF-8 sequence") << "file:///tmp/%C3" << "";
        QTest::newRow("encoded surrogate") << "file:///tmp/%ED%A0%80" << "";
        QTest::newRow("empty") << "" << "";
    }

    void localPaths()
    {
        QFETCH(QString, uri);
        QFETCH(QString, path);
        const auto found = FileManagerLocations::localPath(uri);
        // Both checks are needed. value_or alone cannot tell a missing result from an empty
        // string, and has_value alone does not check the text.
        QCOMPARE(found.value_or(QString()), path);
        QCOMPARE(found.has_value(), !path.isEmpty());
    }

    void readsTheService_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<Windows>("published");
        QTest::addColumn<Windows>("expected");
        QTest::addColumn<bool>("shares"); // false: the file manager publishes nothing we can read

        // Window 1 has two local tabs, one escaped. Window 2 mixes other schemes, an escaped line
        // feed and one kept folder, and window 3 has only a non-local place. The expected map
        // keeps all three windows, with window 3's list empty, so a window stays even when none of
        // its tabs survive.
        const Windows two{{QStringLiteral("/org/gnome/Nautilus/window/1"),
                           {QStringLiteral("file:///srv/atlas"), QStringLiteral("file:///tmp/second%20tab")}},
                          {QStringLiteral("/org/gnome/Nautilus/window/2"),
                           {QStringLiteral("trash:///"), QStringLiteral("sftp://h/x"), QStringLiteral("file:///a%0Ab"),
                            QStringLiteral("file:///srv/kept")}},
                          {QStringLiteral("/org/gnome/Nautilus/window/3"), {QStringLiteral("recent:///")}}};
        QTest::newRow("windows and tabs")
            << int(FakeFileManager::Mode::windows) << two
            << Windows{{QStringLiteral("/org/gnome/Nautilus/window/1"),
                        {QStringLiteral("/srv/atlas"), QStringLiteral("/tmp/second tab")}},
                       {QStringLiteral("/org/gnome/Nautilus/window/2"), {QStringLiteral("/srv/kept")}},
                       {QStringLiteral("/org/gnome/Nautilus/window/3"), {}}}
            << true;

        // More windows and tabs than are read: the first ones in the order they arrive count.
        Windows many;
        Windows bounded;
        // Keys are zero-padded to three digits so their text order follows i while the count stays
        // under 1000. Only the first maxWindows keys go into the expected map.
        for (int i = 0; i < FileManagerLocations::maxWindows + 6; ++i) {
            const QString key = QStringLiteral("/w/%1").arg(i, 3, 10, QLatin1Char('0'));
            many.insert(key, {QStringLiteral("file:///f/%1").arg(i)});
            if (i < FileManagerLocations::maxWindows)
                bounded.insert(key, {QStringLiteral("/f/%1").arg(i)});
        }
        QStringList tabs;
        QStringList boundedTabs;
        for (int i = 0; i < FileManagerLocations::maxLocations + 6; ++i) {
            tabs.append(QStringLiteral("file:///t/%1").arg(i));
            if (i < FileManagerLocations::maxLocations)
                boundedTabs.append(QStringLiteral("/t/%1").arg(i));
        }
        // Window /w/000 is then replaced by one with maxLocations + 6 tabs, of which only the
        // first maxLocations are expected. This checks both bounds in one row.
        many.insert(QStringLiteral("/w/000"), tabs);
        bounded.insert(QStringLiteral("/w/000"), boundedTabs);
        QTest::newRow("bounded") << int(FakeFileManager::Mode::windows) << many << bounded << true;

        // An empty map is still a successful read, unlike the rows below, which all expect no
        // value.
        QTest::newRow("nothing open") << int(FakeFileManager::Mode::windows) << Windows() << Windows() << true;
        QTest::newRow("a list instead of a map") << int(FakeFileManager::Mode::stringList) << two << Windows() << false;
        QTest::newRow("a map of variants") << int(FakeFileManager::Mode::variantMap) << two << Windows() << false;
        QTest::newRow("no variant") << int(FakeFileManager::Mode::plainString) << two << Windows() << false;
        QTest::newRow("no such property") << int(FakeFileManager::Mode::error) << two << Windows() << false;
        QTest::newRow("no answer in time") << int(FakeFileManager::Mode::silent) << two << Windows() << false;
    }

    void readsTheService()
    {
        QFETCH(int, mode);
        QFETCH(Windows, published);
        QFETCH(Windows, expected);
        QFETCH(bool, shares);

        QDBusConnection service = QDBusConnection::connectToBus(m_address, QStringLiteral("service"));
        QVERIFY(service.isConnected());
        // The object is registered before the name is claimed, so it exists by the time a client
        // can find the name.
        QVERIFY(service.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &m_service));
        QVERIFY(service.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        // Configured before the client connects, so the first Get already sees this row's setup.
        m_service.mode = FakeFileManager::Mode(mode);
        m_service.windows = published;
        m_service.gets = 0;

        const QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QVERIFY(client.isConnected());
        const std::optional<Windows> found = readFrom(client);

        // Releasing the name and object lets the next row, and leavesAnUnownedNameAlone, start
        // with the name unowned. The service connection itself stays open.
        service.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        service.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
        QCOMPARE(found.has_value(), shares);
        QCOMPARE(found.value_or(Windows()), expected);
        // Exactly one Get per read, whatever the reply, including the error and the timeout, so
        // the reader does not retry.
        QCOMPARE(m_service.gets, 1);
    }

    // Nobody owns the name: the reader does not ask, so the bus starts no file manager for it.
    void leavesAnUnownedNameAlone()
    {
        const QDBusConnection client = QDBusConnection::connectToBus(m_address, QStringLiteral("client"));
        QVERIFY(client.isConnected());
        // readsTheService has released the name by now. The read must therefore give no value
        // without sending Get, and the missing marker file shows the bus launched nothing.
        m_service.gets = 0;
        QVERIFY(!readFrom(client));
        QCOMPARE(m_service.gets, 0);
        QVERIFY(!QFile::exists(m_busDir.filePath(QStringLiteral("started"))));
    }

    void withoutABus()
    {
        // The address names a socket that does not exist, so the connection fails. read, with its
        // default timeout, must still give no value.
        const QDBusConnection nowhere = QDBusConnection::connectToBus(QStringLiteral("unix:path=/nonexistent/bus"),
                                                                      QStringLiteral("nowhere"));
        QVERIFY(!nowhere.isConnected());
        QVERIFY(!FileManagerLocations::read(nowhere));
        QDBusConnection::disconnectFromBus(QStringLiteral("nowhere"));
    }

    // Every window's folders for capture, each folder once.
    void everyFolder_data()
    {
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<QStringList>("folders");

        // Folders come window by window, each window's tabs in their order.
        QTest::newRow("windows and their tabs in order")
            << Windows{{QStringLiteral("/w/1"), {QStringLiteral("/srv/atlas"), QStringLiteral("/tmp/b c")}},
                       {QStringLiteral("/w/2"), {QStringLiteral("/srv/kept")}}}
            << QStringList{"/srv/atlas", "/tmp/b c", "/srv/kept"};
        // Repeats are dropped wherever they appear, keeping the first position: /srv/atlas from
        // window 1's first tab, then /srv/kept.
        QTest::newRow("a folder open in two windows and two tabs comes once")
            << Windows{{QStringLiteral("/w/1"), {QStringLiteral("/srv/atlas"), QStringLiteral("/srv/atlas")}},
                       {QStringLiteral("/w/2"), {QStringLiteral("/srv/kept"), QStringLiteral("/srv/atlas")}}}
            << QStringList{"/srv/atlas", "/srv/kept"};
        // A window with an empty list adds nothing.
        QTest::newRow("windows on places that are no folder")
            << Windows{{QStringLiteral("/w/1"), {}}, {QStringLiteral("/w/2"), {QStringLiteral("/srv/kept")}}}
            << QStringList{"/srv/kept"};
        QTest::newRow("no windows") << Windows() << QStringList();
    }
    void everyFolder()
    {
        QFETCH(Windows, windows);
        QFETCH(QStringList, folders);
        QCOMPARE(FileManagerLocations::everyFolder(windows), folders);
    }

    void frontFolder_data()
    {
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<FrontOrder>("order");
        QTest::addColumn<QString>("folder");

        // Each FrontOrder pair is a window path and its title, front window first. Window 3 has no
        // local folder, and window 4's two tabs share a last name.
        const Windows windows{{QStringLiteral("/w/1"), {QStringLiteral("/srv/atlas")}},
                              {QStringLiteral("/w/2"), {QStringLiteral("/srv/a/Reports"), QStringLiteral("/srv/b/Notes")}},
                              {QStringLiteral("/w/3"), {}},
                              {QStringLiteral("/w/4"), {QStringLiteral("/x/Same"), QStringLiteral("/y/Same")}}};
        // Only the first known window counts; window 2 behind it is ignored.
        QTest::newRow("front window") << windows << FrontOrder{{"/w/1", "atlas"}, {"/w/2", "Notes"}} << "/srv/atlas";
        QTest::newRow("unknown windows in front are passed over")
            << windows << FrontOrder{{"/org/gnome/gedit/window/1", "x"}, {"/w/1", "atlas"}} << "/srv/atlas";
        // The title is matched against each tab's last path component, so "Notes" picks
        // /srv/b/Notes over /srv/a/Reports.
        QTest::newRow("the tab named like the window") << windows << FrontOrder{{"/w/2", "Notes"}} << "/srv/b/Notes";
        QTest::newRow("a title naming no tab gives the first") << windows << FrontOrder{{"/w/2", "Home"}}
                                                               << "/srv/a/Reports";
        QTest::newRow("a title naming two tabs gives the first") << windows << FrontOrder{{"/w/4", "Same"}}
                                                                 << "/x/Same";
        // Window 3 is known but has no folder, so the result is empty rather than window 1's
        // folder. Only windows missing from the map are passed over.
        QTest::newRow("a front window without a local folder hides those behind")
            << windows << FrontOrder{{"/w/3", "Trash"}, {"/w/1", "atlas"}} << "";
        QTest::newRow("no listed window") << windows << FrontOrder{{"/w/9", "x"}} << "";
        QTest::newRow("no windows") << Windows() << FrontOrder{{"/w/1", "atlas"}} << "";
    }

    void frontFolder()
    {
        QFETCH(Windows, windows);
        QFETCH(FrontOrder, order);
        QFETCH(QString, folder);
        // An empty string means no folder.
        QCOMPARE(FileManagerLocations::frontFolder(windows, order), folder);
    }
};

// Runs with a QCoreApplication and no GUI; qWaitFor still turns its event loop.
QTEST_GUILESS_MAIN(TestFileManagerLocations)
#include "tst_filemanagerlocations.moc"
