// A resume on a private X server with openbox: the browser opens and the resume asks whether to run
// a command. The question must come in front of the browser's window, as a mapped dialog of the
// main window (or of the quick panel while that shows), wherever the main window was, and answering
// it must let the resume finish.
#include "library/LibraryFile.h"
#include "platform/linux/LinuxHostAdapter.h"
#include "platform/linux/LinuxHosts.h"
#include "platform/linux/X11Desktop.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/DesktopTestMain.h"
#include "support/FakePasteboard.h"
#include "support/FakeWorkspace.h"
#include "support/PageServer.h"
#include "ui/main/CorvaneApp.h"
#include "ui/main/QtUserPrompts.h"
#include "ui/main/WorkspaceWindow.h"
#include "ui/quickpanel/QuickPanelWindows.h"
#include "ui/settings/SettingsWindow.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageBox>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>

namespace {

// Milliseconds, as passed to QTest::qWaitFor, allowed for a whole resume to finish.
constexpr int transitionLimit = 90000;

// What the window manager and the server say about windows, on a connection of our own.
class WindowManagerView {
public:
    // Its own X connection, separate from the app's and LinuxHosts', so its queries read the
    // server's state directly.
    WindowManagerView() : m_connection(xcb_connect(nullptr, nullptr))
    {
        // The root window of the connection's first screen.
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        const QByteArray name = "_NET_CLIENT_LIST_STACKING";
        // The stacking list is a root-window property named by an atom. If interning fails, the
        // atom stays XCB_ATOM_NONE.
        if (xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(
                m_connection, xcb_intern_atom(m_connection, 0, name.size(), name.constData()), nullptr)) {
            m_stackingAtom = reply->atom;
            std::free(reply);
        }
    }
    ~WindowManagerView() { xcb_disconnect(m_connection); }

    // Managed windows from the bottom of the stack to the top.
    QList<xcb_window_t> stacking() const { return windows(m_root, m_stackingAtom); }

    // value(0) gives 0 when the window has no WM_TRANSIENT_FOR.
    xcb_window_t transientFor(xcb_window_t window) const { return windows(window, XCB_ATOM_WM_TRANSIENT_FOR).value(0); }

    bool viewable(xcb_window_t window) const
    {
        xcb_get_window_attributes_reply_t *reply =
            xcb_get_window_attributes_reply(m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        // A null reply, for instance for a destroyed window, counts as not viewable. Viewable
        // means mapped with every ancestor mapped, so a hidden or unmapped window fails.
        const bool mapped = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return mapped;
    }

private:
    // Reads a window-typed property as a list of window ids. It is empty when the property is
    // missing or has the wrong format.
    QList<xcb_window_t> windows(xcb_window_t window, xcb_atom_t property) const
    {
        QList<xcb_window_t> found;
        // The length argument counts 32-bit units, so up to 4096 ids are read.
        xcb_get_property_reply_t *reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, window, property, XCB_ATOM_WINDOW, 0, 4096), nullptr);
        if (reply && reply->format == 32) {
            const auto *values = static_cast<const xcb_window_t *>(xcb_get_property_value(reply));
            // For format 32 the value length is a byte count, hence the division by 4 to get ids.
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                found.append(values[i]);
        }
        std::free(reply);
        return found;
    }

    xcb_connection_t *m_connection;
    xcb_window_t m_root = 0;
    xcb_atom_t m_stackingAtom = XCB_ATOM_NONE;
};

// Runs xdotool with the given arguments. It counts as success only if it finishes within 10 s and
// exits with 0; a start failure also makes waitForFinished false.
bool xdotool(const QStringList &arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(10000) && process.exitCode() == 0;
}

} // namespace

class TestPromptsInFront : public QObject {
    Q_OBJECT

public:
    explicit TestPromptsInFront(PrivateDesktop *desktop) : m_privateDesktop(desktop) {}

    // Where the user was when the resume started.
    enum class Front { mainWindow, minimisedMainWindow, hiddenMainWindow, quickPanel };
    // Registers Front with the meta-object system so it can serve as a QTest data column.
    Q_ENUM(Front)

private:
    // The confirmation for the "Notes" command written by writeLibrary, found by its text. It is
    // considered only while visible, so a hidden box left behind is not mistaken for it.
    QMessageBox *runPrompt() const
    {
        for (QWidget *window : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(window);
            if (box && box->isVisible() && box->text() == QLatin1String("Run Notes?"))
                return box;
        }
        return nullptr;
    }

    // Browser windows are client-list windows whose class contains "chromium" in any case.
    // Unmapped ones are left out so they do not count against the prompt's stacking.
    QList<xcb_window_t> browserWindows() const
    {
        QList<xcb_window_t> found;
        for (X11Desktop::WindowId window : m_hosts->desktop().clientList()) {
            const std::optional<X11Desktop::WindowClass> kind = m_hosts->desktop().windowClass(window);
            if (kind && kind->className.contains(QLatin1String("chromium"), Qt::CaseInsensitive) &&
                m_view.viewable(window))
                found.append(window);
        }
        return found;
    }

    // Builds a failure message: the whole stack from bottom to top, with window ids in hex, the
    // prompt and owner marked, and the prompt's transient-for and map state.
    QString describe(xcb_window_t prompt, xcb_window_t owner) const
    {
        QStringList stack;
        for (xcb_window_t window : m_view.stacking()) {
            QString name = m_hosts->desktop().title(window);
            if (window == prompt)
                name = QStringLiteral("PROMPT");
            else if (window == owner)
                name = QStringLiteral("OWNER ") + name;
            stack.append(QStringLiteral("%1 %2").arg(window, 0, 16).arg(name));
        }
        return QStringLiteral("stack (bottom first): %1; prompt transient for %2, owner %3, prompt %4")
            .arg(stack.join(QStringLiteral(", ")))
            .arg(m_view.transientFor(prompt), 0, 16)
            .arg(owner, 0, 16)
            .arg(m_view.viewable(prompt) ? QStringLiteral("viewable") : QStringLiteral("not viewable"));
    }

    // Writes a library with one project: a link opened on resume and a command that runs on
    // restore. The command appends "ran" to ran.txt in the work folder, which the resume case then
    // checks for.
    void writeLibrary()
    {
        Project project;
        project.name = QStringLiteral("Atlas");
        project.symbol = QStringLiteral("folder.fill");
        LinkItem board;
        board.title = QStringLiteral("Board");
        // The link points at the local page server, so the browser never needs the network.
        board.url = m_pages.address(QStringLiteral("board"));
        board.browser = QStringLiteral("Google Chrome");
        board.symbol = QStringLiteral("globe");
        board.openOnResume = true;
        project.links = {board};
        CommandItem notes;
        notes.title = QStringLiteral("Notes");
        notes.command = QStringLiteral("echo ran >> ran.txt");
        notes.workingDirectory = m_work.path();
        notes.runOnRestore = true;
        notes.managedJob = true;
        project.commands = {notes};
        // Kept so the quick panel and the session feedback can be looked up by project.
        m_projectID = project.id;

        QFile file(m_libraryPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(LibraryFile::encode(PersistedState{{project}, project.id, AppSettings{}}));
    }

    // The private X server that main runs the cases on; cleanup uses it to stop programs between
    // rows.
    PrivateDesktop *m_privateDesktop;
    QTemporaryDir m_work;
    QTemporaryDir m_shims;
    PageServer m_pages;
    // Declared before m_hosts, so it is constructed first and destroyed after it.
    WindowManagerView m_view;
    std::unique_ptr<LinuxHosts> m_hosts;
    std::unique_ptr<WindowAutomation> m_automation;
    std::unique_ptr<LinuxSessionWindows> m_driver;
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    QtUserPrompts m_prompts;
    QString m_libraryPath;
    QUuid m_projectID;
    // Last member, so it is destroyed first, before the prompts, fakes and driver it was given
    // pointers to.
    std::unique_ptr<CorvaneApp> m_app;

private slots:
    void initTestCase()
    {
        // The shim has to be written before the real browser is looked up on PATH.
        QVERIFY(m_work.isValid() && m_shims.isValid());
        // The browser is found on PATH like any other; this one runs quietly, offline, and as root
        // where the sandbox cannot start.
        const QString chromium = m_shims.filePath("chromium");
        QFile shim(chromium);
        QVERIFY(shim.open(QIODevice::WriteOnly));
        // findExecutable runs before the shim folder is put on PATH, so the shim execs the real
        // chromium rather than itself. It passes any arguments on after its own flags.
        shim.write("#!/bin/sh\nexec " + QFile::encodeName(QStandardPaths::findExecutable("chromium")) +
                   " --no-sandbox --no-first-run --disable-background-networking --disable-component-update"
                   " --disable-sync --disable-gpu --disable-quic --password-store=basic \"$@\"\n");
        shim.close();
        QVERIFY(shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
        // Prepended, so the shim is found before the real browser.
        qputenv("PATH", QFile::encodeName(m_shims.path()) + ":" + qgetenv("PATH"));
        // Started before writeLibrary asks it for page addresses.
        QVERIFY(m_pages.start());

        m_hosts = std::make_unique<LinuxHosts>();
        QVERIFY(m_hosts->desktop().isAvailable());
        const std::map<WindowHost, HostAdapter *> adapters = m_hosts->adapters();
        // The driver needs a chromium adapter for the link's browser, so the case cannot run
        // without one.
        QVERIFY(adapters.count(WindowHost::chromium));
        // A browser's first start on a busy machine takes a while.
        if (auto *browser = dynamic_cast<LinuxHostAdapter *>(adapters.at(WindowHost::chromium)))
            browser->setWindowWait(std::chrono::seconds(40));
        // The driver is built once and shared by every case. It keeps pointers to the adapters,
        // the fake workspace and the automation, which all outlive it.
        m_automation = std::make_unique<WindowAutomation>();
        m_driver = std::make_unique<LinuxSessionWindows>(adapters, &m_workspace, m_hosts->defaultBrowser(),
                                                         m_automation.get());
        // The library file in the home folder, where each case writes a fresh one before starting
        // the app.
        m_libraryPath = QDir::homePath() + QStringLiteral("/.local/share/Corvane/shelf.json");
        QVERIFY(QDir().mkpath(QFileInfo(m_libraryPath).absolutePath()));
    }

    void cleanup()
    {
        // Destroying the app first closes its windows before the programs it started are stopped.
        m_app.reset();
        // A question left unanswered by a failed case must not be found by the next one.
        for (QWidget *window : QApplication::topLevelWidgets()) {
            // deleteLater, not delete: the box may still be in an event delivery, and it is freed
            // once control returns to the event loop.
            if (qobject_cast<QMessageBox *>(window))
                window->deleteLater();
        }
        m_privateDesktop->stopPrograms();
        // The command appends with >>, so a file left behind would read "ran\nran\n" in the next
        // row and fail its exact check.
        QFile::remove(m_work.filePath("ran.txt"));
    }

    void cleanupTestCase()
    {
        // The driver goes first because it holds pointers into the automation and into the
        // adapters owned by m_hosts.
        m_driver.reset();
        m_automation.reset();
        m_hosts.reset();
    }

    void promptComesInFrontOfTheBrowser_data()
    {
        QTest::addColumn<Front>("front");
        QTest::newRow("main window in front") << Front::mainWindow;
        QTest::newRow("main window minimised") << Front::minimisedMainWindow;
        QTest::newRow("main window hidden") << Front::hiddenMainWindow;
        QTest::newRow("quick panel in front") << Front::quickPanel;
    }

    // Puts the user in the state the Front row names and starts a resume. It then requires that
    // the run question appear transient for the right owner, above every browser window, centred
    // on the owner and with the keyboard. A real click on its button must then let the resume run
    // the command.
    void promptComesInFrontOfTheBrowser()
    {
        QFETCH(Front, front);
        writeLibrary();
        CorvaneApp::Environment environment;
        environment.libraryPath = m_libraryPath;
        environment.services.pasteboard = &m_pasteboard;
        environment.services.workspace = &m_workspace;
        environment.services.prompts = &m_prompts;
        environment.windowDriver = m_driver.get();
        // A no-op exit, so nothing the app does can end the test process.
        environment.exit = [](int) {};
        m_app = std::make_unique<CorvaneApp>(std::move(environment));
        WorkspaceWindow *window = m_app->windows().value(0);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        const xcb_window_t mainWindow = xcb_window_t(window->winId());

        // The main window owns the prompt unless the quick panel is showing.
        xcb_window_t owner = mainWindow;
        switch (front) {
        case Front::mainWindow:
            window->activateWindow();
            QVERIFY(eventually([&] { return m_hosts->desktop().activeWindow() == mainWindow; }, 5000));
            break;
        case Front::minimisedMainWindow:
            window->showMinimized();
            QVERIFY(eventually([&] { return m_hosts->desktop().isHidden(mainWindow); }, 5000));
            break;
        case Front::hiddenMainWindow:
            window->hide();
            QVERIFY(eventually([&] { return !m_view.viewable(mainWindow); }, 5000));
            break;
        case Front::quickPanel:
            window->showMinimized();
            QVERIFY(eventually([&] { return m_hosts->desktop().isHidden(mainWindow); }, 5000));
            // With the main window minimised, the quick panel for the project becomes the owner.
            m_app->quickPanelWindows()->showReturn(m_projectID);
            QVERIFY(m_app->quickPanelWindows()->window());
            owner = xcb_window_t(m_app->quickPanelWindows()->window()->winId());
            QVERIFY(eventually([&] { return m_view.viewable(owner); }, 5000));
            break;
        }

        // The return panel is hidden, so the quick panel case keeps the panel opened above as the
        // prompt's owner.
        m_app->session()->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        QMessageBox *prompt = nullptr;
        // The assignment inside the predicate keeps the box found on the last poll.
        QVERIFY(eventually([&] { return (prompt = runPrompt()) != nullptr; }, 30000));
        const xcb_window_t promptWindow = xcb_window_t(prompt->winId());
        // The browser's window maps while the question waits, as it does for a user.
        QVERIFY(eventually([&] { return !browserWindows().isEmpty(); }, 60000));

        // The prompt must be in the stacking list, viewable and transient for the expected owner,
        // with every viewable browser window lower in the stack.
        auto inFront = [&] {
            const QList<xcb_window_t> stack = m_view.stacking();
            const qsizetype promptAt = stack.indexOf(promptWindow);
            // Any of these conditions failing means "not yet", so eventually keeps polling.
            if (promptAt < 0 || !m_view.viewable(promptWindow) || m_view.transientFor(promptWindow) != owner)
                return false;
            for (xcb_window_t browser : browserWindows()) {
                if (stack.indexOf(browser) > promptAt)
                    return false;
            }
            return true;
        };
        // Polled because the browser can map, and restack, after the prompt first shows.
        QVERIFY2(eventually(inFront, 10000), qPrintable(describe(promptWindow, owner)));
        // A dialog is shown with its owner: the main window is back on screen when it owns the prompt.
        QVERIFY(eventually([&] { return m_view.viewable(owner); }, 5000));
        // Centred over its owner, frames as the window manager drew them.
        QWidget *ownerWidget = front == Front::quickPanel ? m_app->quickPanelWindows()->window() : window;
        // Frame centres are compared, so the decorations drawn by the window manager count, and up
        // to 4 px of Manhattan difference is allowed.
        auto offset = [&] { return prompt->frameGeometry().center() - ownerWidget->frameGeometry().center(); };
        QVERIFY2(
            eventually([&] { return offset().manhattanLength() <= 4; }, 5000),
            qPrintable(QStringLiteral("prompt off its owner's centre by %1,%2").arg(offset().x()).arg(offset().y())));
        // The browser took the keyboard when its window came; the question takes it back.
        QVERIFY2(eventually([&] { return m_hosts->desktop().activeWindow() == promptWindow; }, 10000),
                 qPrintable(QStringLiteral("active window %1; %2")
                                .arg(m_hosts->desktop().activeWindow().value_or(0), 0, 16)
                                .arg(describe(promptWindow, owner))));
        // A real click where the button is: only a prompt on top receives it.
        QAbstractButton *run = nullptr;
        // The button is found by its label.
        for (QAbstractButton *button : prompt->buttons()) {
            if (button->text() == QLatin1String("Run Command"))
                run = button;
        }
        QVERIFY(run);
        // The button's centre in screen coordinates, where the X server will send the pointer.
        const QPoint where = run->mapToGlobal(run->rect().center());
        // An input event through the server rather than a Qt call, so the click reaches whichever
        // window is on top at that point.
        QVERIFY(xdotool({"mousemove", QString::number(where.x()), QString::number(where.y()), "click", "1"}));
        // The resume is done once the store stops restoring. On timeout the stack is described, to
        // show where the prompt was.
        QVERIFY2(QTest::qWaitFor([&] { return !m_app->store()->isRestoring(); }, transitionLimit),
                 qPrintable(describe(promptWindow, owner)));
        // Answering closed the question.
        QVERIFY(!runPrompt());
        QVERIFY(eventually(
            [&] {
                QFile ran(m_work.filePath("ran.txt"));
                return ran.open(QIODevice::ReadOnly) && ran.readAll() == "ran\n";
            },
            10000));
        // The store keeps a feedback text per project, and a complete resume leaves "Project
        // resumed." there.
        const auto feedback = m_app->store()->sessionFeedback().find(m_projectID);
        QVERIFY(feedback != m_app->store()->sessionFeedback().end());
        QCOMPARE(feedback->second, QStringLiteral("Project resumed."));
    }

    // No window driver is given, since this case resumes nothing and only opens settings.
    void settingsOpenCentredOverTheMainWindow()
    {
        writeLibrary();
        CorvaneApp::Environment environment;
        environment.libraryPath = m_libraryPath;
        environment.services.pasteboard = &m_pasteboard;
        environment.services.workspace = &m_workspace;
        environment.services.prompts = &m_prompts;
        environment.exit = [](int) {};
        m_app = std::make_unique<CorvaneApp>(std::move(environment));
        WorkspaceWindow *window = m_app->windows().value(0);
        QVERIFY(window);
        QVERIFY(QTest::qWaitForWindowExposed(window));
        // Smaller than the screen and away from its centre, where the window manager would put a new window.
        window->resize(window->minimumSize());
        // Placed away from the screen centre, so a window centred on the screen instead of its
        // owner would fail the offset check.
        window->move(30, 20);
        QVERIFY(eventually([&] { return window->frameGeometry().topLeft() == QPoint(30, 20); }, 5000));

        // Settings must open centred on the main window's frame, within the same 4 px as the
        // prompt.
        m_app->openSettings();
        QWidget *settings = m_app->settingsWindow();
        QVERIFY(settings);
        QVERIFY(QTest::qWaitForWindowExposed(settings));
        auto offset = [&] { return settings->frameGeometry().center() - window->frameGeometry().center(); };
        QVERIFY2(
            eventually([&] { return offset().manhattanLength() <= 4; }, 5000),
            qPrintable(
                QStringLiteral("settings off the main window's centre by %1,%2").arg(offset().x()).arg(offset().y())));
    }
};

int main(int argc, char *argv[])
{
    // Runs the cases on the private desktop and passes chromium and xdotool, the two outside
    // programs the cases launch.
    return execOnPrivateDesktop<TestPromptsInFront>(argc, argv, {"chromium", "xdotool"});
}

#include "tst_promptsinfront.moc"
