// The backend a session's route names is the one built, and the quick panel is found among the
// listed windows as this process's own, by pid where the route tells pids and by app id where not.
#include "platform/linux/KWinWindows.h"
#include "platform/linux/SwayWindows.h"
#include "platform/linux/WindowBackends.h"
#include "platform/linux/WlrToplevelWindows.h"

#include <QGuiApplication>
#include <QTest>

namespace {

// Lists what it is given and logs which window it was asked to activate.
class ListedWindows final : public DesktopWindows {
public:
    // The list snapshot hands back, filled by each test row before the lookup runs.
    QList<Window> windows;
    // Ids passed to activate, in call order, so a row can check both which window was raised and
    // that nothing else was.
    QStringList activated;

    bool isAvailable() const override { return true; }
    // Reports no active window, so the lookup has only the listed pids, app ids and titles to go
    // on.
    Snapshot snapshot() const override { return {windows, std::nullopt}; }
    // Minimise and restore refuse, so the only effect a row can observe is a call to activate.
    bool minimise(const WindowId &) override { return false; }
    bool restoreQuietly(const WindowId &) override { return false; }
    // Always succeeds, so the found result follows whether activateOwnWindow asked for a window at
    // all.
    bool activate(const WindowId &window) override
    {
        activated.append(window);
        return true;
    }
};

using Windows = QList<DesktopWindows::Window>;

} // namespace

class TestWindowBackends : public QObject {
    Q_OBJECT

private slots:
    // Sets the app id that the rows' corvane class carries, so windows listed without a pid can be
    // matched against it.
    void initTestCase() { QGuiApplication::setDesktopFileName(QStringLiteral("app.corvane.Corvane")); }

    // Each row pairs a route name with the class name expected from windowsFor; the x11 row gets
    // nullptr as windowsFor's second argument and, like the empty route, expects UnmanagedWindows.
    void backendOfTheRoute_data()
    {
        QTest::addColumn<QString>("route");
        QTest::addColumn<QString>("backend"); // the class built
        QTest::newRow("kwin") << "kwin"
                              << "KWinWindows";
        QTest::newRow("sway") << "sway"
                              << "SwayWindows";
        QTest::newRow("wlroots") << "wlroots foreign toplevel"
                                 << "WlrToplevelWindows";
        QTest::newRow("x11 without a connection") << "x11"
                                                  << "UnmanagedWindows";
        QTest::newRow("unmanaged") << ""
                                   << "UnmanagedWindows";
    }
    void backendOfTheRoute()
    {
        QFETCH(QString, route);
        QFETCH(QString, backend);
        DesktopSession session;
        session.type = DesktopSession::Type::wayland;
        session.route.name = route;
        const std::unique_ptr<DesktopWindows> windows = WindowBackends::windowsFor(session, nullptr);
        QVERIFY(windows);
        // Starts as a name no row expects, so a backend of some unlisted class fails the
        // comparison with a readable value instead of passing silently.
        QString built = QStringLiteral("other");
        if (dynamic_cast<KWinWindows *>(windows.get()))
            built = QStringLiteral("KWinWindows");
        else if (dynamic_cast<SwayWindows *>(windows.get()))
            built = QStringLiteral("SwayWindows");
        else if (dynamic_cast<WlrToplevelWindows *>(windows.get()))
            built = QStringLiteral("WlrToplevelWindows");
        else if (dynamic_cast<UnmanagedWindows *>(windows.get()))
            built = QStringLiteral("UnmanagedWindows");
        QCOMPARE(built, backend);
    }

    void ownWindowToTheFront_data()
    {
        QTest::addColumn<Windows>("windows");
        QTest::addColumn<QStringList>("activated");

        // self + 1 stands for another process, so rows can list a window of this pid next to one
        // that is not.
        const qint64 self = QCoreApplication::applicationPid();
        const QString title = QStringLiteral("Quick panel");
        const DesktopWindows::WindowClass corvane{QStringLiteral("app.corvane.Corvane"),
                                                  QStringLiteral("app.corvane.Corvane")};
        const DesktopWindows::WindowClass other{QStringLiteral("org.other.App"), QStringLiteral("org.other.App")};
        // Two windows share the title; only id "2", whose pid is this process, may be activated.
        QTest::newRow("ours by pid") << Windows{{.id = "1", .pid = self + 1, .title = title},
                                                {.id = "2", .pid = self, .title = title}}
                                     << QStringList{"2"};
        // Another program's window may carry the same title.
        QTest::newRow("a same-titled window of another pid never")
            << Windows{{.id = "1", .pid = self + 1, .windowClass = corvane, .title = title}} << QStringList();
        // Without pids the app id decides: "a" carries another app's class and is skipped, "b"
        // carries ours and is raised.
        QTest::newRow("no pids: by our app id") << Windows{{.id = "a", .windowClass = other, .title = title},
                                                           {.id = "b", .windowClass = corvane, .title = title}}
                                                << QStringList{"b"};
        QTest::newRow("no pids, another app id")
            << Windows{{.id = "a", .windowClass = other, .title = title}} << QStringList();
        // The pid matches but the title does not, so nothing is activated: a match needs the right
        // title as well as this process.
        QTest::newRow("ours under another title")
            << Windows{{.id = "1", .pid = self, .title = QStringLiteral("Corvane")}} << QStringList();
    }
    void ownWindowToTheFront()
    {
        QFETCH(Windows, windows);
        QFETCH(QStringList, activated);
        ListedWindows listed;
        listed.windows = windows;
        // The result must be true exactly when some window was activated, checked against the
        // expected list just below.
        const bool found = WindowBackends::activateOwnWindow(listed, QStringLiteral("Quick panel"));
        QCOMPARE(listed.activated, activated);
        QCOMPARE(found, !activated.isEmpty());
    }
};

QTEST_MAIN(TestWindowBackends)
#include "tst_windowbackends.moc"
