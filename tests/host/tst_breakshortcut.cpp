// Ctrl+Alt+B on a private X server: the grab for every lock state, a press from another
// program's focus, the key another client already holds, and the whole break and return through
// the application with the panel taking the keyboard.
#include "library/LibraryFile.h"
#include "platform/linux/X11Desktop.h"
#include "platform/linux/X11HotKey.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/DesktopTestMain.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/RecordingDriver.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/main/RootView.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/overview/OverviewView.h"
#include "ui/quickpanel/QuickPanelWindows.h"
#include "ui/tray/TrayCompanion.h"
#include "ui/widgets/BorderedButton.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QTest>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <memory>

namespace {

// Succeeds only when xdotool finishes within 10 seconds with exit code 0.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

// Another X client holding Ctrl+Alt+B (with no lock on) on its own connection.
class OtherClient {
public:
    // Opens its own connection to the display named by DISPLAY, separate from the connection used
    // by the code under test.
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr)) {}
    ~OtherClient() { xcb_disconnect(m_connection); }

    // Grabs the first keycode for the keysym on the root window, with exactly Control and Mod1. It
    // returns false when the keyboard has no such key or the server answers with an error, for
    // example because another client holds the combination.
    bool grab()
    {
        xcb_key_symbols_t *symbols = xcb_key_symbols_alloc(m_connection);
        xcb_keycode_t *codes = xcb_key_symbols_get_keycode(symbols, 0x62);
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        bool grabbed = codes && *codes != XCB_NO_SYMBOL;
        if (grabbed) {
            const xcb_void_cookie_t cookie =
                xcb_grab_key_checked(m_connection, 1, root, XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1, codes[0],
                                     XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
            // xcb_request_check waits for the server's reply to the checked grab; the error it
            // returns is this caller's to free.
            if (xcb_generic_error_t *error = xcb_request_check(m_connection, cookie)) {
                grabbed = false;
                std::free(error);
            }
        }
        // The keycode list and the symbol table are freed whether or not the grab was made.
        std::free(codes);
        xcb_key_symbols_free(symbols);
        return grabbed;
    }

private:
    xcb_connection_t *m_connection;
};

} // namespace

class TestBreakShortcut : public QObject {
    Q_OBJECT

public:
    explicit TestBreakShortcut(PrivateDesktop *desktop) : m_privateDesktop(desktop) {}

private:
    // A terminal window that holds the focus, as the program the user works in.
    pid_t focusAnotherProgram()
    {
        // The client list is recorded first, so the new xterm window is the one entry that was not
        // there before. The wait ends only when that window is both listed and active; otherwise
        // it returns 0, and on success it returns the terminal's pid for stop.
        const QList<X11Desktop::WindowId> before = m_desktop.clientList();
        const pid_t terminal = m_privateDesktop->spawn({"xterm"});
        X11Desktop::WindowId window = 0;
        if (!eventually([&] {
                for (X11Desktop::WindowId candidate : m_desktop.clientList()) {
                    if (!before.contains(candidate))
                        window = candidate;
                }
                return window != 0 && m_desktop.activeWindow() == window;
            }))
            return 0;
        return terminal;
    }

    // activatePanel captures the raw X11HotKey pointer before the shared pointer moves into the
    // environment, which then keeps it alive. exit ignores its code, so the test process keeps
    // running.
    std::unique_ptr<CorvaneApp> startApp(std::shared_ptr<X11HotKey> key)
    {
        CorvaneApp::Environment environment;
        environment.libraryPath = m_libraryPath;
        environment.services.pasteboard = &m_pasteboard;
        environment.services.workspace = &m_workspace;
        environment.services.prompts = &m_prompts;
        environment.windowDriver = &m_driver;
        environment.activatePanel = [raw = key.get()](QWidget *window) { raw->activate(window); };
        environment.hotKey = std::move(key);
        environment.exit = [](int) {};
        return std::make_unique<CorvaneApp>(std::move(environment));
    }

    // Gives the first stored project, or a default Project when the file is missing, cannot be
    // decoded or holds no projects.
    Project stored() const
    {
        QFile file(m_libraryPath);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        const std::optional<PersistedState> state = LibraryFile::decode(file.readAll());
        return state && !state->projects.empty() ? state->projects.front() : Project{};
    }

    PrivateDesktop *m_privateDesktop;
    X11Desktop m_desktop;
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    FakeUserPrompts m_prompts;
    RecordingDriver m_driver;
    QString m_libraryPath;

private slots:
    void initTestCase()
    {
        QVERIFY(m_desktop.isAvailable());
        m_libraryPath = QDir::homePath() + QStringLiteral("/.local/share/Corvane/shelf.json");
        // The folder must exist so tests can write the library file before starting the app.
        QVERIFY(QDir().mkpath(QFileInfo(m_libraryPath).absolutePath()));
    }

    void pressesReachTheAction_data()
    {
        QTest::addColumn<QStringList>("locks"); // keys toggled on before the press and off after
        QTest::addColumn<QString>("keys");
        QTest::addColumn<bool>("counts");
        QTest::newRow("plain") << QStringList{} << "ctrl+alt+b" << true;
        QTest::newRow("Num Lock on") << QStringList{"Num_Lock"} << "ctrl+alt+b" << true;
        QTest::newRow("Caps Lock on") << QStringList{"Caps_Lock"} << "ctrl+alt+b" << true;
        QTest::newRow("both locks on") << QStringList{"Num_Lock", "Caps_Lock"} << "ctrl+alt+b" << true;
        // Only Ctrl+Alt+B counts, with Num Lock, Caps Lock or both on; a missing Alt or an added
        // Shift must not fire the action.
        QTest::newRow("another combination") << QStringList{} << "ctrl+b" << false;
        QTest::newRow("with Shift as well") << QStringList{} << "ctrl+alt+shift+b" << false;
    }

    void pressesReachTheAction()
    {
        QFETCH(QStringList, locks);
        QFETCH(QString, keys);
        QFETCH(bool, counts);

        X11HotKey key;
        int presses = 0;
        QVERIFY(key.claim([&presses] { ++presses; }));
        QVERIFY(key.isClaimed());
        // The press is sent while another program's window has focus, so it can only reach the
        // action through the grab.
        const pid_t terminal = focusAnotherProgram();
        QVERIFY(terminal);
        // Sending a lock key through xdotool toggles it, so the same loop after the press turns
        // each lock off again.
        for (const QString &lock : locks)
            QVERIFY(xdotool({"key", lock}));
        QVERIFY(xdotool({"key", keys}));
        for (const QString &lock : locks)
            QVERIFY(xdotool({"key", lock}));
        if (counts) {
            QVERIFY(eventually([&] { return presses == 1; }, 5000));
            QVERIFY(key.lastPressTime() != 0);
        } else {
            QTest::qWait(300); // time for a press that must not come
            QCOMPARE(presses, 0);
        }
        PrivateDesktop::stop(terminal);

        // Released: the key reaches other programs again and nothing here runs.
        key.release();
        QVERIFY(!key.isClaimed());
        QVERIFY(xdotool({"key", "ctrl+alt+b"}));
        QTest::qWait(300); // time for a press that must not come
        // After release the count stays where it was: 1 for counting rows and 0 for the others.
        QCOMPARE(presses, counts ? 1 : 0);
    }

    void aKeyAnotherClientHoldsIsUnavailable()
    {
        auto other = std::make_unique<OtherClient>();
        QVERIFY(other->grab());
        X11HotKey key;
        // While the other client holds the combination, claim fails and leaves nothing claimed.
        QVERIFY(!key.claim([] {}));
        QVERIFY(!key.isClaimed());
        // Once the other client lets go, the key can be claimed.
        other.reset();
        // Destroying the other client disconnects it, and the X server drops its grabs, so claim
        // is retried for up to 3 seconds until it succeeds.
        QVERIFY(eventually([&] { return key.claim([] {}); }, 3000));
    }

    // The library holds one active project with one link, so a break has a link to record in its
    // return marker.
    void breakAndReturnFromAnotherProgram()
    {
        Project atlas;
        atlas.name = QStringLiteral("Atlas");
        atlas.symbol = QStringLiteral("folder.fill");
        LinkItem board;
        board.title = QStringLiteral("Board");
        board.url = QStringLiteral("https://example.com/board");
        board.symbol = QStringLiteral("globe");
        atlas.links = {board};
        atlas.continuity = Continuity{};
        atlas.continuity->active = true;
        QFile file(m_libraryPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LibraryFile::encode(PersistedState{{atlas}, atlas.id, AppSettings{}}));
        file.close();

        std::unique_ptr<CorvaneApp> app = startApp(std::make_shared<X11HotKey>());
        // No other client holds the key here, so the app must report the shortcut as available.
        QVERIFY(app->store()->shortcutAvailable());
        QuickPanelWindows *panel = app->quickPanelWindows();
        const pid_t terminal = focusAnotherProgram();
        QVERIFY(terminal);

        // The key from the terminal's focus opens the prompt with the keyboard on its note.
        QVERIFY(xdotool({"key", "ctrl+alt+b"}));
        QVERIFY(eventually([&] { return panel->visibleScreen() == QuickPanelPresenter::Screen::breakPrompt; }, 5000));
        auto *prompt = qobject_cast<BreakPromptView *>(panel->screen());
        QVERIFY(prompt);
        // Both are needed: X must make the panel window active before typed keys reach it, and Qt
        // must put focus on the note field.
        QVERIFY(eventually([&] { return m_desktop.activeWindow() == X11Desktop::WindowId(panel->window()->winId()); },
                           5000));
        QVERIFY(eventually([&] { return QApplication::focusWidget() == prompt->noteField(); }, 5000));

        // Typed with a 20 ms delay between keys; Return then submits the note and the panel window
        // goes away.
        QVERIFY(xdotool({"type", "--delay", "20", "back at three"}));
        QVERIFY(eventually([&] { return prompt->noteField()->text() == QLatin1String("back at three"); }, 5000));
        QVERIFY(xdotool({"key", "Return"}));
        QVERIFY(eventually([&] { return !panel->window(); }, 10000));
        const Project paused = stored();
        // The stored project is no longer active, and its marker holds the typed note, the board
        // link's id and true.
        QVERIFY(paused.continuity && !paused.continuity->active);
        QCOMPARE(paused.continuity->returnMarker,
                 std::optional(ReturnMarker{QStringLiteral("back at three"), board.id, true}));

        // The same key brings the project back and says so.
        QVERIFY(xdotool({"key", "ctrl+alt+b"}));
        QVERIFY(eventually([&] { return panel->visibleScreen() == QuickPanelPresenter::Screen::returnView; }, 10000));
        auto *view = qobject_cast<ReturnView *>(panel->screen());
        QVERIFY(view);
        QVERIFY(eventually([&] { return view->headingLabel()->text() == QLatin1String("Welcome back"); }, 10000));
        // The project is active again after the return.
        QVERIFY(app->store()->activeID() == atlas.id);
        PrivateDesktop::stop(terminal);
        app.reset();
    }

    void startsWithoutTheKeyWhenItIsTaken()
    {
        OtherClient other;
        QVERIFY(other.grab());
        // The other client grabs the combination first, so the app starts without it.
        std::unique_ptr<CorvaneApp> app = startApp(std::make_shared<X11HotKey>());
        QVERIFY(!app->store()->shortcutAvailable());
        WorkspaceWindow *window = app->windows().value(0);
        QVERIFY(window);
        // The hints go; the break stays reachable from the window and the companion.
        app->companion()->panel();
        QVERIFY(app->companion()->breakHint()->isHidden());
        // The overview section of the window's project detail must still offer the break button,
        // and its tooltip explains the shortcut is taken.
        auto *overview = qobject_cast<OverviewView *>(
            window->findChild<RootView *>()->detail()->sectionView(ProjectSection::overview));
        QVERIFY(overview && overview->breakButton());
        QCOMPARE(overview->breakButton()->toolTip(),
                 QStringLiteral("The global shortcut is in use. Use this button or the tray."));
        app.reset();
    }
};

int main(int argc, char *argv[])
{
    // Runs the test class on the private desktop, naming xterm and xdotool as the programs it
    // needs.
    return execOnPrivateDesktop<TestBreakShortcut>(argc, argv, {"xterm", "xdotool"});
}

#include "tst_breakshortcut.moc"
