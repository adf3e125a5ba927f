// What `corvane doctor` and the About tab say about a desktop: the facts gathered from made-up
// sessions, keys, programs and libraries, and the command answered by a running copy on a private bus.
#include "BundleInfo.h"
#include "library/LibraryFile.h"
#include "platform/linux/LinuxWorkspace.h"
#include "store/AppStore.h"
#include "support/IsolatedHome.h"
#include "support/PrivateSession.h"
#include "ui/main/DesktopFacts.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <optional>

using DesktopFacts::BreakKey;

// Each type here is a data column or QFETCH target below, and QTest can carry a type in a column
// only once it is declared as a metatype. That includes the two std::optional forms; without the
// declarations the _data functions do not compile.
Q_DECLARE_METATYPE(DesktopSession::Variables)
Q_DECLARE_METATYPE(DesktopSession::WindowManager)
Q_DECLARE_METATYPE(DesktopSession::Services)
Q_DECLARE_METATYPE(DesktopSession::KeyRoute)
Q_DECLARE_METATYPE(DesktopFacts::BreakKey)
Q_DECLARE_METATYPE(std::optional<HostProgram::Kind>)
Q_DECLARE_METATYPE(std::optional<QByteArray>)

namespace {

// The reason that follows "unmanaged (" in the window control line of a Wayland session that no
// backend drives. The rows of sessionAndWindowControl and the expected output of doctorCommand
// share it, so a change to that wording in DesktopFacts has to be made here too.
constexpr auto waylandReason = "a Wayland session: windows opened by Corvane are not parked or restored";

// The value of the fact called label, or none when there is no such line.
std::optional<QString> valueOf(const QList<DesktopFacts::Fact> &facts, const QString &label)
{
    // A linear scan in which the first fact with an equal label wins, so a repeated label answers
    // with its earliest value. An empty list or a label that is missing gives nullopt, and callers
    // treat that as "no such line".
    for (const DesktopFacts::Fact &fact : facts) {
        if (fact.label == label)
            return fact.value;
    }
    return std::nullopt;
}

// Executables called names in folder, each a script that does nothing.
void makeStubs(const QString &folder, const QStringList &names, QFile::Permissions permissions)
{
    // A failing QVERIFY here returns from this helper only; the failure is still recorded against
    // the running test function, which then goes on with the stubs made so far.
    for (const QString &name : names) {
        QFile stub(folder + QLatin1Char('/') + name);
        QVERIFY(stub.open(QIODevice::WriteOnly));
        // The body only has to be a valid script. The tests look the stubs up by name and check
        // whether they can be executed.
        stub.write("#!/bin/sh\nexit 0\n");
        stub.close();
        // The permissions are set after close, so they are the ones the file keeps. Leaving out
        // ExeOwner is what turns a stub into a decoy in hostPrograms.
        QVERIFY(stub.setPermissions(permissions));
    }
}

// A minimal project that LibraryFile::encode can turn into a library with one entry, named so that
// the library and its backup hold different projects.
Project project(const QString &name)
{
    Project result;
    // Each call draws a fresh id, so two projects made from the same name still differ.
    result.id = QUuid::createUuid();
    result.name = name;
    result.symbol = QStringLiteral("folder.fill");
    return result;
}

} // namespace

// The pure functions are checked with made-up inputs: LinuxWorkspace routing, DesktopFacts::gather
// and lines. DesktopFacts::live is checked against a real AppStore, and the doctor command against
// a running copy on a private bus.
class TestDesktopFacts : public QObject {
    Q_OBJECT

private slots:
    // Revealing a file goes through the bus only when the default file manager answers there:
    // with PCManFM the default, an installed Nautilus owning the interface must not show it.
    void revealRoute_data()
    {
        QTest::addColumn<QString>("answering");
        QTest::addColumn<QString>("defaultName");
        QTest::addColumn<bool>("throughBus");
        QTest::newRow("the default answers") << "nautilus"
                                             << "nautilus" << true;
        QTest::newRow("another file manager answers") << "nautilus"
                                                      << "pcmanfm" << false;
        // An empty name means nothing owns the interface, so the answer is false even when the
        // default is known.
        QTest::newRow("nobody answers") << ""
                                        << "nautilus" << false;
        // An empty default means none is known; then any service that answers takes the request.
        QTest::newRow("no default: whoever answers") << "nautilus"
                                                     << "" << true;
        // spacefm is a name the function does not match to any service, so the request stays off
        // the bus even though Nautilus answers.
        QTest::newRow("a default we do not know") << "nautilus"
                                                  << "spacefm" << false;
    }
    void revealRoute()
    {
        QFETCH(QString, answering);
        QFETCH(QString, defaultName);
        QFETCH(bool, throughBus);
        QCOMPARE(LinuxWorkspace::busReachesDefault(answering, defaultName), throughBus);
    }

    // Who would answer the file manager interface when nothing owns it yet: the program its
    // activation file starts.
    void activatedFileManager_data()
    {
        QTest::addColumn<QString>("serviceFile");
        QTest::addColumn<QString>("program");
        // The [D-BUS Service] group header. Each row places its Exec= line either inside this
        // group or in a group before it.
        const QString head = QStringLiteral("[D-BUS Service]\nName=org.freedesktop.FileManager1\n");
        QTest::newRow("plain") << head + "Exec=/usr/bin/nautilus --gapplication-service\n" << QString("nautilus");
        // The quotes hold the path together despite its space; the program is the last part of the
        // quoted path, without its arguments.
        QTest::newRow("quoted, with a space") << head + "Exec=\"/opt/File Browser/files\" --service\n"
                                              << QString("files");
        // The Exec= of the earlier [Desktop Action x] group must be skipped. Only the line inside
        // the service's own group names the program, here thunar.
        QTest::newRow("another group's Exec= does not count")
            << "[Desktop Action x]\nExec=/usr/bin/other\n" + head + "Exec=/usr/bin/thunar --daemon\n"
            << QString("thunar");
        // With no Exec= line at all the answer is an empty QString.
        QTest::newRow("no Exec=") << head << QString();
    }
    void activatedFileManager()
    {
        QFETCH(QString, serviceFile);
        // QTEST fetches the "program" column by name and compares it with the result.
        QTEST(LinuxWorkspace::serviceProgram(serviceFile), "program");
    }

    void sessionAndWindowControl_data()
    {
        QTest::addColumn<DesktopSession::Variables>("variables");
        QTest::addColumn<DesktopSession::WindowManager>("windowManager");
        QTest::addColumn<DesktopSession::Services>("services");
        QTest::addColumn<QString>("session");
        QTest::addColumn<QString>("windowControl");
        QTest::addColumn<DesktopSession::KeyRoute>("keyRoute");

        using Key = DesktopSession::KeyRoute;
        const QString x11Route = QStringLiteral("x11 (list, park, restore, focus)");
        // A window manager that answers with both flags set and names itself Openbox. The row
        // whose second flag is false is reported as not supporting EWMH.
        const DesktopSession::WindowManager openbox{true, true, QStringLiteral("Openbox")};
        const DesktopSession::Services noServices;
        // Positionally kwin and kglobalaccel, as the designated form further down spells out.
        const DesktopSession::Services plasma{true, true};
        // The fourth variable names the desktop, and it wins over the window manager's own name in
        // the session line.
        QTest::newRow("x11, desktop named") << DesktopSession::Variables{"x11", "", ":0", "LXDE"} << openbox
                                            << noServices << "x11 (LXDE)" << x11Route << Key::x11Grab;
        // With no desktop named, the window manager's name fills the brackets.
        QTest::newRow("x11, desktop from the window manager")
            << DesktopSession::Variables{"x11", "", ":0", ""} << openbox << noServices << "x11 (Openbox)" << x11Route
            << Key::x11Grab;
        // With neither name known, the session line is a bare "x11".
        QTest::newRow("x11, window manager without a name")
            << DesktopSession::Variables{"x11", "", ":0", ""} << DesktopSession::WindowManager{true, true, ""}
            << noServices << "x11" << x11Route << Key::x11Grab;
        // The session type is "tty", but the display ":1" is set, and that alone makes this an X11
        // session.
        QTest::newRow("started from a terminal: the display tells")
            << DesktopSession::Variables{"tty", "", ":1", ""} << openbox << noServices << "x11 (Openbox)" << x11Route
            << Key::x11Grab;
        // KWin on the bus of an X11 session is an X11 window manager like any other.
        QTest::newRow("x11 Plasma") << DesktopSession::Variables{"x11", "", ":0", "KDE"} << openbox << plasma
                                    << "x11 (KDE)" << x11Route << Key::x11Grab;
        QTest::newRow("x11 without an EWMH window manager: the key still")
            << DesktopSession::Variables{"x11", "", ":0", ""} << DesktopSession::WindowManager{true, false, ""}
            << noServices << "x11"
            << "unmanaged (the window manager does not support EWMH)" << Key::x11Grab;
        // A default WindowManager stands for a display that could not be reached. The session line
        // still names LXDE, while window control and the break key both fall to nothing.
        QTest::newRow("x11, display refused") << DesktopSession::Variables{"x11", "", ":9", "LXDE"}
                                              << DesktopSession::WindowManager{} << noServices << "x11 (LXDE)"
                                              << "unmanaged (no X display)" << Key::none;
        // Declaring x11 is not enough: with an empty display there is nothing to drive.
        QTest::newRow("x11 declared, no display")
            << DesktopSession::Variables{"x11", "", "", ""} << openbox << noServices << "x11"
            << "unmanaged (no X display)" << Key::none;
        const QString kwinRoute = QStringLiteral("kwin (list, park, restore, focus)");
        const QString swayRoute = QStringLiteral("sway (list, park, restore, focus)");
        // Xwayland answers like an X11 window manager, but the session's own windows are not X11.
        QTest::newRow("Plasma on Wayland, with Xwayland")
            << DesktopSession::Variables{"wayland", "wayland-0", ":0", "KDE"} << openbox << plasma << "wayland (KDE)"
            << kwinRoute << Key::kglobalaccel;
        // KWin on the bus still gives the kwin route. Without kglobalaccel, however, nothing can
        // carry the break key.
        QTest::newRow("KWin without its shortcut service")
            << DesktopSession::Variables{"wayland", "wayland-0", "", "KDE"} << DesktopSession::WindowManager{}
            << DesktopSession::Services{true, false} << "wayland (KDE)" << kwinRoute << Key::none;
        // The fifth variable is sway's IPC socket, and it chooses the sway route and the sway
        // binding.
        QTest::newRow("sway") << DesktopSession::Variables{"wayland", "wayland-1", ":0", "sway",
                                                           "/run/user/1/sway.sock"}
                              << openbox << noServices << "wayland (sway)" << swayRoute << Key::swayBinding;
        // The bus is consulted before the socket: when KWin answers there, a sway socket set by
        // hand is ignored.
        QTest::newRow("sway's socket, declared by hand: KWin on the bus goes first")
            << DesktopSession::Variables{"wayland", "wayland-0", "", "KDE", "/tmp/sway.sock"}
            << DesktopSession::WindowManager{} << plasma << "wayland (KDE)" << kwinRoute << Key::kglobalaccel;
        // In an X11 session the sway socket plays no part, and the x11 grab stays.
        QTest::newRow("sway's socket in an X11 session is not used")
            << DesktopSession::Variables{"x11", "", ":0", "", "/tmp/sway.sock"} << openbox << noServices
            << "x11 (Openbox)" << x11Route << Key::x11Grab;
        // Only foreignToplevel is set; every other service keeps its default.
        const DesktopSession::Services wlroots{.foreignToplevel = true};
        // The task-bar protocol is enough to list and control windows, but it offers no way to
        // take the break key.
        QTest::newRow("a wlroots desktop listing its windows to task bars")
            << DesktopSession::Variables{"wayland", "wayland-0", ":0", "labwc"} << openbox << wlroots
            << "wayland (labwc)" << QStringLiteral("wlroots foreign toplevel (list, park, restore, focus)")
            << Key::none;
        // Sway's own IPC is chosen over the foreign toplevel protocol when both are present.
        QTest::newRow("sway goes before the task-bar protocol it offers too")
            << DesktopSession::Variables{"wayland", "wayland-1", "", "sway", "/run/user/1/sway.sock"}
            << DesktopSession::WindowManager{} << wlroots << "wayland (sway)" << swayRoute << Key::swayBinding;
        // An X display from Xwayland does not make a Wayland session X11. Without a known
        // compositor, windows stay unmanaged.
        QTest::newRow("another Wayland desktop with Xwayland")
            << DesktopSession::Variables{"wayland", "wayland-0", ":0", "GNOME"} << openbox << noServices
            << "wayland (GNOME)" << QStringLiteral("unmanaged (%1)").arg(waylandReason) << Key::none;
        // The portal's shortcuts are the last way a Wayland session offers.
        const DesktopSession::Services portalOnly{.portalShortcuts = true};
        // The portal gives only a key route; window control stays unmanaged.
        QTest::newRow("another Wayland desktop with the portal's shortcuts")
            << DesktopSession::Variables{"wayland", "wayland-0", ":0", "GNOME"} << openbox << portalOnly
            << "wayland (GNOME)" << QStringLiteral("unmanaged (%1)").arg(waylandReason) << Key::portal;
        // When kglobalaccel and the portal are both offered, kglobalaccel is chosen for the key.
        QTest::newRow("Plasma with the portal: its own shortcuts first")
            << DesktopSession::Variables{"wayland", "wayland-0", "", "KDE"} << DesktopSession::WindowManager{}
            << DesktopSession::Services{.kwin = true, .kglobalaccel = true, .portalShortcuts = true} << "wayland (KDE)" << kwinRoute << Key::kglobalaccel;
        // When a sway socket and the portal are both present, the key goes through the sway
        // binding.
        QTest::newRow("sway with the portal: its binding first")
            << DesktopSession::Variables{"wayland", "wayland-1", "", "sway", "/run/user/1/sway.sock"}
            << DesktopSession::WindowManager{} << portalOnly << "wayland (sway)" << swayRoute << Key::swayBinding;
        // The portal is ignored in X11, and the key is grabbed on the display.
        QTest::newRow("the portal in an X11 session is not used")
            << DesktopSession::Variables{"x11", "", ":0", "LXDE"} << openbox << portalOnly << "x11 (LXDE)" << x11Route
            << Key::x11Grab;
        // With no session type declared, a set WAYLAND_DISPLAY alone makes the session "wayland".
        QTest::newRow("wayland, only the socket")
            << DesktopSession::Variables{"", "wayland-1", "", ""} << DesktopSession::WindowManager{} << noServices
            << "wayland" << QStringLiteral("unmanaged (%1)").arg(waylandReason) << Key::none;
        // With every part empty the session is "none", and window control reports the X11 reason,
        // not the Wayland one.
        QTest::newRow("no session") << DesktopSession::Variables{} << DesktopSession::WindowManager{} << noServices
                                    << "none"
                                    << "unmanaged (no X display)" << Key::none;
    }

    void sessionAndWindowControl()
    {
        QFETCH(DesktopSession::Variables, variables);
        QFETCH(DesktopSession::WindowManager, windowManager);
        QFETCH(DesktopSession::Services, services);
        QFETCH(QString, session);
        QFETCH(QString, windowControl);

        // Only the session part of the inputs is set; the others keep their defaults and do not
        // affect the two lines checked here.
        DesktopFacts::Inputs inputs;
        // DesktopSession::from builds the session from the three made-up parts, so no real display
        // or bus is involved.
        inputs.session = DesktopSession::from(variables, windowManager, services);
        const QStringList lines = DesktopFacts::lines(DesktopFacts::gather(inputs));
        // On failure every gathered line is printed, which shows what the session line said
        // instead.
        QVERIFY2(lines.contains(QStringLiteral("session: ") + session), qPrintable(lines.join(u'\n')));
        QVERIFY2(lines.contains(QStringLiteral("window control: ") + windowControl), qPrintable(lines.join(u'\n')));
        // The route is a value a backend is chosen by, not only its text.
        QCOMPARE(inputs.session.route.isManaged(), !windowControl.startsWith(QLatin1String("unmanaged")));
        // The key route is compared as an enum value against the "keyRoute" column.
        QTEST(inputs.session.breakKey, "keyRoute");
    }

    void breakKey_data()
    {
        QTest::addColumn<BreakKey>("key");
        QTest::addColumn<DesktopSession::KeyRoute>("route");
        QTest::addColumn<QString>("value");
        using Route = DesktopSession::KeyRoute;
        QTest::newRow("grabbed") << BreakKey::claimed << Route::x11Grab << "Ctrl+Alt+B (x11 grab)";
        QTest::newRow("Plasma's shortcuts") << BreakKey::claimed << Route::kglobalaccel << "Ctrl+Alt+B (kglobalaccel)";
        QTest::newRow("a sway binding") << BreakKey::claimed << Route::swayBinding << "Ctrl+Alt+B (sway binding)";
        QTest::newRow("the portal's shortcuts") << BreakKey::claimed << Route::portal << "Ctrl+Alt+B (portal)";
        // When the key is taken, the value no longer names the route it was tried through.
        QTest::newRow("held by another program")
            << BreakKey::taken << Route::kglobalaccel << "taken by another program";
        // Here there is no route at all, and the value tells the user to bind the command by hand.
        QTest::newRow("no way to grab") << BreakKey::unavailable << Route::none
                                        << "not available: bind \"corvane break\"";
    }

    void breakKey()
    {
        QFETCH(BreakKey, key);
        QFETCH(DesktopSession::KeyRoute, route);
        QFETCH(QString, value);
        // The key state and the session's route are set separately, which lets each row pair them
        // freely.
        DesktopFacts::Inputs inputs;
        inputs.breakKey = key;
        inputs.session.breakKey = route;
        QCOMPARE(valueOf(DesktopFacts::gather(inputs), QStringLiteral("break key")).value_or(QStringLiteral("<none>")),
                 value);
    }

    void hostPrograms_data()
    {
        QTest::addColumn<QStringList>("installed");
        QTest::addColumn<QString>("preferredFileManager");
        QTest::addColumn<std::optional<HostProgram::Kind>>("defaultBrowser");
        // "@" stands for the folder of the stubs.
        QTest::addColumn<QStringList>("expected");

        // Both file managers and both browsers are present, so the rows that use this list show
        // which one is chosen.
        const QStringList everything{"pcmanfm", "nautilus", "chromium", "firefox-esr", "xterm"};
        // With no preferred file manager, PCManFM is listed. The browser that is not the default
        // gets its own line, labelled by its kind ("firefox:").
        QTest::newRow("all found, Chromium the default")
            << everything << "" << std::optional(HostProgram::Kind::chromium)
            << QStringList{"file manager: PCManFM (@/pcmanfm)", "browser: Chromium (@/chromium)",
                           "firefox: Firefox (@/firefox-esr)", "terminal: XTerm (@/xterm)"};
        // The preferred file manager wins whenever it is installed, and it shows as Files.
        QTest::newRow("the desktop's own file manager first")
            << everything << "nautilus" << std::optional(HostProgram::Kind::chromium)
            << QStringList{"file manager: Files (@/nautilus)", "browser: Chromium (@/chromium)",
                           "firefox: Firefox (@/firefox-esr)", "terminal: XTerm (@/xterm)"};
        // The default and the second browser swap places, and the extra line is now labelled
        // "chromium:".
        QTest::newRow("Firefox the default")
            << everything << "" << std::optional(HostProgram::Kind::firefox)
            << QStringList{"file manager: PCManFM (@/pcmanfm)", "browser: Firefox (@/firefox-esr)",
                           "chromium: Chromium (@/chromium)", "terminal: XTerm (@/xterm)"};
        // A default that is not installed gives way to the browser that is. With no second
        // browser, no extra line is written.
        QTest::newRow("Firefox the default, but not installed")
            << QStringList{"chromium", "xterm"} << "" << std::optional(HostProgram::Kind::firefox)
            << QStringList{"file manager: not found", "browser: Chromium (@/chromium)", "terminal: XTerm (@/xterm)"};
        // Without a known default, the one installed browser becomes the browser line.
        QTest::newRow("only Firefox, no default known")
            << QStringList{"firefox-esr"} << "" << std::optional<HostProgram::Kind>()
            << QStringList{"file manager: not found", "browser: Firefox (@/firefox-esr)", "terminal: not found"};
        // A preferred file manager that is missing still gives "not found"; the preference does
        // not invent a path.
        QTest::newRow("nothing installed")
            << QStringList{} << "pcmanfm" << std::optional(HostProgram::Kind::chromium)
            << QStringList{"file manager: not found", "browser: not found", "terminal: not found"};
    }

    void hostPrograms()
    {
        QFETCH(QStringList, installed);
        QFETCH(QString, preferredFileManager);
        QFETCH(std::optional<HostProgram::Kind>, defaultBrowser);
        QFETCH(QStringList, expected);

        QTemporaryDir stubs;
        QTemporaryDir decoys;
        makeStubs(stubs.path(), installed, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // Found on the way but not executable: never taken for the program.
        makeStubs(decoys.path(), {QStringLiteral("pcmanfm"), QStringLiteral("xterm"), QStringLiteral("chromium")},
                  QFile::ReadOwner | QFile::WriteOwner);

        DesktopFacts::Inputs inputs;
        // The decoys come first on the path. A lookup that accepted a file that cannot be executed
        // would report the decoy's folder, and the "@" paths would then not match.
        inputs.path = decoys.path() + QLatin1Char(':') + stubs.path();
        inputs.preferredFileManager = preferredFileManager;
        inputs.defaultBrowser = defaultBrowser;
        QStringList lines = DesktopFacts::lines(DesktopFacts::gather(inputs));
        // Answers the index of the first line that starts with start, or -1 when no line does.
        const auto lineStarting = [&lines](QLatin1StringView start) {
            for (qsizetype index = 0; index < lines.size(); ++index) {
                if (lines[index].startsWith(start))
                    return index;
            }
            return qsizetype(-1);
        };
        const qsizetype first = lineStarting(QLatin1StringView("file manager: "));
        const qsizetype last = lineStarting(QLatin1StringView("terminal: "));
        // The program lines form a block that starts at the file manager line and ends at the
        // terminal line, and this checks that both lines exist in that order.
        QVERIFY2(first >= 0 && last > first, qPrintable(lines.join(u'\n')));
        QStringList wanted;
        for (const QString &line : std::as_const(expected))
            wanted.append(QString(line).replace(QLatin1Char('@'), stubs.path()));
        // The span is inclusive: with first 3 and last 6 it takes four lines. Any extra or missing
        // line between them fails the comparison, and so does a wrong order.
        QCOMPARE(lines.mid(first, last - first + 1), wanted);
    }

    void library_data()
    {
        QTest::addColumn<bool>("writeLibrary");
        QTest::addColumn<bool>("writeBackup");
        QTest::addColumn<QByteArray>("libraryBytes");
        QTest::addColumn<QString>("state"); // the part after the path

        // One project and the two other parts empty: a library that loads as it is.
        const QByteArray good = LibraryFile::encode(PersistedState{{project(QStringLiteral("Atlas"))}, {}, {}});
        QTest::newRow("read as it is") << true << false << good << "(readable)";
        QTest::newRow("never written") << false << false << QByteArray() << "(not written yet)";
        // The state is only a prefix here, because the store's own message follows it.
        QTest::newRow("unreadable, the backup answers") << true << true << QByteArray("{ not json") << "(recovered: ";
        QTest::newRow("unreadable, no backup")
            << true << false << QByteArray("{ not json") << "(unavailable: Corvane could not load your library. ";
    }

    // The store as it loaded the library, read by the facts the running copy gives.
    void library()
    {
        QFETCH(bool, writeLibrary);
        QFETCH(bool, writeBackup);
        QFETCH(QByteArray, libraryBytes);
        QFETCH(QString, state);

        // The library path is built under home.dataHome(), and the backup sits next to it as path
        // plus ".backup".
        IsolatedHome home;
        const QString path = home.dataHome() + QStringLiteral("/Corvane/shelf.json");
        QVERIFY(QDir().mkpath(home.dataHome() + QStringLiteral("/Corvane")));
        if (writeLibrary) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            // The QFile's braces close it when the block ends, so the bytes are flushed before
            // AppStore reads the file.
            file.write(libraryBytes);
        }
        if (writeBackup) {
            QFile backup(path + QStringLiteral(".backup"));
            QVERIFY(backup.open(QIODevice::WriteOnly));
            // The backup holds a project with a different name from the unreadable library's.
            backup.write(LibraryFile::encode(PersistedState{{project(QStringLiteral("Kept"))}, {}, {}}));
        }
        // The store loads whatever the file and its backup hold. The library fact is then read
        // from that store.
        AppStore store(path, AppStore::Services{});
        const std::optional<QString> value = valueOf(DesktopFacts::live(store), QStringLiteral("library"));
        QVERIFY(value);
        const QString expected = path + QLatin1Char(' ') + state;
        // A state that ends in ")" must match exactly, for example "(readable)". Otherwise the
        // state is a prefix and the store's text follows it.
        QVERIFY2(state.endsWith(QLatin1Char(')')) ? *value == expected : value->startsWith(expected),
                 qPrintable(*value));
        // One fact, one line, however many lines the store's message has.
        QVERIFY(!value->contains(QLatin1Char('\n')));
        // The fact still closes with ")" after the store's message, folded onto one line.
        QVERIFY(value->endsWith(QLatin1Char(')')));
    }

    void doctorCommand_data()
    {
        // The library bytes that the private session writes; both rows give a value.
        QTest::addColumn<std::optional<QByteArray>>("libraryBytes");
        QTest::addColumn<QString>("libraryState");
        QTest::newRow("readable library")
            << std::optional(LibraryFile::encode(PersistedState{{project(QStringLiteral("Atlas"))}, {}, {}}))
            << "(readable)";
        // The command matters most when the window can do nothing: it still answers.
        QTest::newRow("unreadable library")
            << std::optional(QByteArray("{ not json")) << "(unavailable: Corvane could not load your library. ";
    }

    // `corvane doctor` starts the app on a private bus and prints what that copy found.
    void doctorCommand()
    {
        QFETCH(std::optional<QByteArray>, libraryBytes);
        QFETCH(QString, libraryState);

        // ready() must hold before the environment is changed or the command is run.
        PrivateSession session(libraryBytes);
        QVERIFY(session.ready());
        QTemporaryDir programs;
        // Only xterm is placed on PATH, so the terminal is found while the file manager and the
        // browser are not.
        makeStubs(programs.path(), {QStringLiteral("xterm")}, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        // PATH is replaced, not extended, so no program installed on the host can be found.
        session.environment().insert(QStringLiteral("PATH"), programs.path());
        session.environment().insert(QStringLiteral("XDG_SESSION_TYPE"), QStringLiteral("wayland"));
        session.environment().insert(QStringLiteral("WAYLAND_DISPLAY"), QStringLiteral("wayland-0"));
        session.environment().insert(QStringLiteral("XDG_CURRENT_DESKTOP"), QStringLiteral("KDE"));
        // A Wayland KDE session with no X display. The expected lines show that in this session
        // window control is unmanaged and no route takes the break key.
        session.environment().remove(QStringLiteral("DISPLAY"));

        // Runs the doctor command in the private session and returns its exit status and its
        // output.
        const auto [status, output] = session.corvane({QStringLiteral("doctor")});
        QVERIFY2(status == 0, qPrintable(output));
        QStringList lines = output.split(QLatin1Char('\n'));
        // The output ends with a newline, so splitting leaves an empty last element; removing it
        // leaves exactly the printed lines.
        QCOMPARE(lines.takeLast(), QString());
        // Eight lines: seven fixed facts followed by the library line.
        QCOMPARE(lines.size(), 8);
        const QStringList expected{
            QStringLiteral("version: %1 %2 (build %3)")
                .arg(BundleInfo::productName(), BundleInfo::shortVersion(), BundleInfo::buildVersion()),
            QStringLiteral("session: wayland (KDE)"),
            QStringLiteral("window control: unmanaged (%1)").arg(waylandReason),
            QStringLiteral("break key: not available: bind \"corvane break\""),
            QStringLiteral("file manager: not found"),
            QStringLiteral("browser: not found"),
            QStringLiteral("terminal: XTerm (%1/xterm)").arg(programs.path()),
        };
        // The first seven lines are compared exactly. The library line is checked only by prefix,
        // because the store's message may follow its state.
        QCOMPARE(lines.mid(0, 7), expected);
        QVERIFY2(lines[7].startsWith(QStringLiteral("library: %1 %2").arg(session.libraryPath(), libraryState)),
                 qPrintable(lines[7]));
    }
};

// QTEST_MAIN supplies main, which runs every private slot. The class carries Q_OBJECT and is
// declared in this .cpp, so the moc output is included here.
QTEST_MAIN(TestDesktopFacts)
#include "tst_desktopfacts.moc"
