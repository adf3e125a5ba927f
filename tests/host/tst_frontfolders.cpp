// The front window's folder through the adapters on a private X server with openbox: xterm
// windows whose shells sit in folders of ours, and the same windows standing in for file
// manager windows (a _GTK_WINDOW_OBJECT_PATH set here) that a FileManager1 service of ours lists.
#include "capture/CaptureContext.h"
#include "platform/linux/FileManagerAdapter.h"
#include "platform/linux/TerminalAdapter.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11Windows.h"
#include "support/PrivateDesktop.h"
#include "windows/WindowAutomation.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QDir>
#include <QFuture>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QtConcurrent>

namespace {

using Published = QMap<QString, QStringList>;
using SessionWindows::Change;

// Lists the windows it is given as OpenWindowsWithLocations.
class ListingFileManager final : public QDBusVirtualObject {
public:
    Published windows;

    QString introspect(const QString &) const override { return {}; }
    bool handleMessage(const QDBusMessage &message, const QDBusConnection &connection) override
    {
        if (message.member() != QLatin1String("Get"))
            return false;
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(windows)))));
        return true;
    }
};

} // namespace

class TestFrontFolders : public QObject {
    Q_OBJECT

private:
    PrivateDesktop m_privateDesktop;
    std::optional<X11Desktop> m_desktop;
    std::optional<X11Windows> m_windows;
    std::optional<HostProgram> m_xterm;
    QTemporaryDir m_folders;

    ProgramLauncher launcher()
    {
        return [this](const QString &program, const QStringList &arguments) -> qint64 {
            return m_privateDesktop.spawn(QStringList{program} + arguments);
        };
    }

    // Runs read on another thread, so this one keeps serving the bus; the adapters block.
    template <typename Read> static auto readOff(Read read) -> decltype(read())
    {
        QFuture<decltype(read())> reading = QtConcurrent::run(read);
        if (!QTest::qWaitFor([&reading] { return reading.isFinished(); }, 10000))
            qFatal("the read did not end");
        return reading.result();
    }

    // The working directory of the first child of pid that has one.
    static QString shellFolderOf(qint64 pid)
    {
        for (const QString &name : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(QStringLiteral("/proc/%1/stat").arg(name));
            if (!stat.open(QIODevice::ReadOnly))
                continue;
            const QByteArray line = stat.readAll();
            const qsizetype close = line.lastIndexOf(')');
            if (close > 0 && line.mid(close + 2).split(' ').value(1).toLongLong() == pid)
                return QFileInfo(QStringLiteral("/proc/%1/cwd").arg(name)).symLinkTarget();
        }
        return {};
    }

    // Opens an xterm whose shell stays in folder; answers its window.
    X11Desktop::WindowId openTerminalIn(TerminalAdapter &adapter, const QString &folder)
    {
        const OpenedWindow opened = adapter.open({QStringLiteral("cd '%1'").arg(folder)});
        if (!opened)
            return 0;
        const auto window = X11Desktop::WindowId(opened->window.toUInt());
        m_ttys.insert(window, opened->terminal);
        return window;
    }

    AdjustRequest request(X11Desktop::WindowId window, WindowChange change) const
    {
        return {QString::number(window), change, {}, m_ttys.value(window)};
    }

    QMap<X11Desktop::WindowId, QString> m_ttys;

private slots:
    void initTestCase()
    {
        QVERIFY(m_folders.isValid());
        PRIVATE_DESKTOP_START(m_privateDesktop, "xterm", "dbus-daemon");
        m_desktop.emplace();
        m_windows.emplace(&*m_desktop);
        QVERIFY(m_desktop->isAvailable());
        m_xterm = HostPrograms::known(QStringLiteral("xterm"));
        QVERIFY(m_xterm);
        m_xterm->executable = QStandardPaths::findExecutable(QStringLiteral("xterm"));

        // The adapters ask the session bus: make it a private one.
        qDBusRegisterMetaType<Published>();
        const QString noBus = m_privateDesktop.startSessionBus();
        QVERIFY2(noBus.isEmpty(), qPrintable(noBus));
    }

    void cleanupTestCase()
    {
        QDBusConnection::disconnectFromBus(QStringLiteral("service"));
        m_windows.reset();
        m_desktop.reset();
        m_privateDesktop.shutDown();
    }

    void frontFolders()
    {
        const QString one = m_folders.filePath(QStringLiteral("one"));
        const QString two = m_folders.filePath(QStringLiteral("two words"));
        QVERIFY(QDir().mkpath(one) && QDir().mkpath(two));

        TerminalAdapter terminal(&*m_windows, *m_xterm, launcher());
        const X11Desktop::WindowId first = openTerminalIn(terminal, one);
        const X11Desktop::WindowId second = openTerminalIn(terminal, two);
        QVERIFY(first != 0 && second != 0 && first != second);

        FileManagerAdapter fileManager(&*m_windows, *HostPrograms::known(QStringLiteral("pcmanfm")), launcher());
        // No file manager on the bus yet: nothing, and no wait.
        QCOMPARE(readOff([&] { return fileManager.folders(WindowReach::front); }), QStringList());

        ListingFileManager service;
        service.windows = {{QStringLiteral("/org/gnome/Nautilus/window/1"), {QStringLiteral("file:///srv/atlas")}},
                           {QStringLiteral("/org/gnome/Nautilus/window/2"),
                            {QStringLiteral("file:///srv/b%20c"), QStringLiteral("file:///srv/d")}}};
        QDBusConnection bus =
            QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("service"));
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &service));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        const QList<std::pair<X11Desktop::WindowId, QString>> marks{{first, "/org/gnome/Nautilus/window/1"},
                                                                    {second, "/org/gnome/Nautilus/window/2"}};
        for (const auto &[window, object] : marks) {
            QCOMPARE(QProcess::execute(QStringLiteral("xprop"),
                                       {"-id", QString::number(window), "-f", "_GTK_WINDOW_OBJECT_PATH", "8u", "-set",
                                        "_GTK_WINDOW_OBJECT_PATH", object}),
                     0);
        }

        // The newest window is in front; then the first one, brought forward.
        const AdjustRequest focusSecond = request(second, WindowChange::focus);
        const AdjustRequest focusFirst = request(first, WindowChange::focus);
        for (const auto &[focus, folder, place] : {std::tuple{focusSecond, two, QStringLiteral("/srv/b c")},
                                                   std::tuple{focusFirst, one, QStringLiteral("/srv/atlas")}}) {
            QCOMPARE(terminal.adjust(focus), Change::changed);
            QTRY_COMPARE_WITH_TIMEOUT(readOff([&] { return terminal.folders(WindowReach::front); }),
                                      QStringList{folder}, 10000);
            QTRY_COMPARE_WITH_TIMEOUT(readOff([&] { return fileManager.folders(WindowReach::front); }),
                                      QStringList{place}, 10000);
        }

        // A minimised window no longer counts as the front one.
        QCOMPARE(terminal.adjust(request(first, WindowChange::park)), Change::changed);
        QTRY_COMPARE_WITH_TIMEOUT(readOff([&] { return fileManager.folders(WindowReach::front); }),
                                  QStringList{"/srv/b c"}, 10000);

        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    // Capture reads every window: the folder of each terminal window, minimised ones too, each
    // folder once and the home folder left out; every folder a file manager lists, and a refusal
    // naming the file manager when it lists nothing.
    void everyWindow()
    {
        const QString three = m_folders.filePath(QStringLiteral("three"));
        const QString four = m_folders.filePath(QStringLiteral("four, with\ttab"));
        QVERIFY(QDir().mkpath(three) && QDir().mkpath(four));

        TerminalAdapter terminal(&*m_windows, *m_xterm, launcher());
        QList<X11Desktop::WindowId> windows;
        for (const QString &folder : {three, four, three, QDir::homePath()})
            windows.append(openTerminalIn(terminal, folder));
        QVERIFY(!windows.contains(0));
        QCOMPARE(terminal.adjust(request(windows.at(1), WindowChange::park)), Change::changed);

        // Windows of the other cases may still be open: only ours are looked for.
        const auto folders = [&] { return readOff([&] { return terminal.folders(WindowReach::every); }); };
        QTRY_VERIFY_WITH_TIMEOUT(folders().contains(three) && folders().contains(four), 10000);
        const QStringList found = folders();
        QCOMPARE(found.count(three), 1);
        QCOMPARE(found.count(four), 1);
        QCOMPARE(found.count(QDir::homePath()), 0);
        QCOMPARE(QSet<QString>(found.begin(), found.end()).size(), found.size());

        FileManagerAdapter fileManager(&*m_windows, *HostPrograms::known(QStringLiteral("pcmanfm")), launcher());
        std::optional<HostFailure> silent;
        try {
            fileManager.folders(WindowReach::every);
        } catch (const HostFailure &failure) {
            silent = failure;
        }
        QVERIFY(silent);
        QCOMPARE(silent->kind(), HostFailure::Kind::refused);
        QCOMPARE(silent->detail(), QStringLiteral("PCManFM"));

        ListingFileManager service;
        service.windows = {{QStringLiteral("/org/gnome/Nautilus/window/1"),
                            {QStringLiteral("file:///srv/atlas"), QStringLiteral("file:///srv/b%20c")}},
                           {QStringLiteral("/org/gnome/Nautilus/window/2"),
                            {QStringLiteral("file:///srv/b%20c"), QStringLiteral("trash:///")}},
                           {QStringLiteral("/org/gnome/Nautilus/window/3"), {QStringLiteral("file:///srv/d")}}};
        QDBusConnection bus =
            QDBusConnection::connectToBus(qEnvironmentVariable("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("service"));
        QVERIFY(bus.registerVirtualObject(QStringLiteral("/org/freedesktop/FileManager1"), &service));
        QVERIFY(bus.registerService(QStringLiteral("org.freedesktop.FileManager1")));
        const auto everyFolder = [&fileManager] { return fileManager.folders(WindowReach::every); };
        QCOMPARE(readOff(everyFolder), (QStringList{"/srv/atlas", "/srv/b c", "/srv/d"}));

        // Nobody lists any window: that is sharing nothing open, not refusing.
        service.windows.clear();
        QCOMPARE(readOff(everyFolder), QStringList());

        bus.unregisterService(QStringLiteral("org.freedesktop.FileManager1"));
        bus.unregisterObject(QStringLiteral("/org/freedesktop/FileManager1"));
    }

    // The capture review's reading with PCManFM really running: it shares no folders, so the
    // reading says so by name and lists the terminals' folders instead.
    void captureReadingWithPcmanfm()
    {
        if (programMissing("pcmanfm"))
            QSKIP("pcmanfm is needed");
        std::optional<HostProgram> pcmanfm = HostPrograms::known(QStringLiteral("pcmanfm"));
        QVERIFY(pcmanfm);
        pcmanfm->executable = QStandardPaths::findExecutable(QStringLiteral("pcmanfm"));
        const QString shown = m_folders.filePath(QStringLiteral("shown in pcmanfm"));
        const QString five = m_folders.filePath(QStringLiteral("five"));
        QVERIFY(QDir().mkpath(shown) && QDir().mkpath(five));

        FileManagerAdapter fileManager(&*m_windows, *pcmanfm, launcher());
        const OpenedWindow opened = readOff([&] { return fileManager.open({shown}); });
        QVERIFY(opened);
        const auto window = X11Desktop::WindowId(opened->window.toUInt());
        QVERIFY(window != 0);
        TerminalAdapter terminal(&*m_windows, *m_xterm, launcher());
        QVERIFY(openTerminalIn(terminal, five) != 0);

        const CaptureHosts hosts{{WindowHost::fileManager, &fileManager}, {WindowHost::terminal, &terminal}};
        WindowAutomation automation;
        CaptureContext::Result result;
        QStringList folders;
        // The shell changes folder a moment after its window shows.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                result = QCoro::waitFor(
                    CaptureContext(hosts, &automation, CaptureContext::Reach::everyFolder).openContext());
                folders.clear();
                for (const Suggestion &candidate : result.first)
                    folders.append(candidate.value);
                return folders.contains(five);
            }(),
            10000);
        QVERIFY2(result.second.isEmpty(), qPrintable(result.second.join("; ")));
        QCOMPARE(result.notes,
                 QStringList{"PCManFM does not share its open folders; folders open in a terminal are listed."});
        QVERIFY(!folders.contains(shown));

        const auto pid = m_desktop->pid(window);
        QVERIFY(pid);
        PrivateDesktop::stop(pid_t(*pid));
    }

    // A shell in the home folder says nothing about what is being worked on.
    void homeIsNoFolder()
    {
        TerminalAdapter terminal(&*m_windows, *m_xterm, launcher());
        const X11Desktop::WindowId window = openTerminalIn(terminal, QDir::homePath());
        QVERIFY(window != 0);
        QCOMPARE(terminal.adjust(request(window, WindowChange::focus)), Change::changed);
        // Only once the shell is known to be at home does the empty answer say anything.
        const auto pid = m_desktop->pid(window);
        QVERIFY(pid);
        QVERIFY(QTest::qWaitFor([&] { return shellFolderOf(*pid) == QDir::homePath(); }, 10000));
        QCOMPARE(readOff([&] { return terminal.folders(WindowReach::front); }), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestFrontFolders)
#include "tst_frontfolders.moc"
