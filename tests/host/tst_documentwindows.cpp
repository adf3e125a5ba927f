// Documents in a real viewer on a private X server with openbox: a resume opens the shelf's PDF in
// one zathura window (through xdg-open, as the desktop would), a pause minimises that window, the
// next resume brings the same window back instead of a second one, a restarted application still
// knows it, and once the user closes it the next resume opens it again. A PDF the user already
// has open in a viewer of their own is not opened a second time.
#include "library/LibraryFile.h"
#include "platform/linux/LinuxHosts.h"
#include "platform/linux/OpenDocumentObserver.h"
#include "platform/linux/ProcessTable.h"
#include "platform/linux/X11Desktop.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/PrivateDesktop.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPainter>
#include <QPdfWriter>
#include <QProcess>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

constexpr int transitionLimit = 60000;

// Writes a one-page PDF holding the text; the painter is declared after the writer, so it is
// destroyed first and ends its painting before the writer finishes the file, and the file is
// complete once this returns.
void writePdf(const QString &path, const QString &text)
{
    QPdfWriter pdf(path);
    QPainter painter(&pdf);
    painter.drawText(100, 100, text);
}

// The recorded identifier is taken as the whole X window number; toUInt gives 0 for text that is
// not a number, so a malformed identifier turns into window 0 rather than failing here.
X11Desktop::WindowId windowOf(const ManagedWindow &window)
{
    return X11Desktop::WindowId(window.identifier.toUInt());
}

// The ICCCM state the window manager gave the window ("Iconic", "Normal"), as xprop reads it.
QByteArray icccmState(X11Desktop::WindowId window)
{
    // Runs xprop for the WM_STATE property and waits at most 3 s; a line reads like "window state:
    // Iconic", and mid(13) drops the 13 characters of "window state:". A timeout, a vanished
    // window or output without that line all give an empty array.
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window), QStringLiteral("WM_STATE")});
    if (!xprop.waitForFinished(3000))
        return {};
    for (const QByteArray &line : xprop.readAllStandardOutput().split('\n')) {
        const QByteArray trimmed = line.trimmed();
        if (trimmed.startsWith("window state:"))
            return trimmed.mid(13).trimmed();
    }
    return {};
}

} // namespace

class TestDocumentWindows : public QObject {
    Q_OBJECT

private:
    // Windows of zathura processes that have path open, as the window manager lists them.
    QList<X11Desktop::WindowId> viewerWindows(const QString &path) const
    {
        // Walks every client window the window manager lists; a window counts only if its owner's
        // /proc exe link names zathura and one of that process's descriptor links points at
        // exactly path, and the break keeps a window from being added twice when several
        // descriptors hold the file.
        QList<X11Desktop::WindowId> found;
        for (const X11Desktop::WindowId window : m_hosts->desktop().clientList()) {
            const auto pid = m_hosts->desktop().pid(window);
            const QString proc = QStringLiteral("/proc/%1").arg(pid.value_or(0));
            // A window without a known pid would build "/proc/0"; the !pid test skips it before
            // that path is used.
            if (!pid || QFileInfo(QFileInfo(proc + QStringLiteral("/exe")).symLinkTarget()).fileName() !=
                            QLatin1String("zathura"))
                continue;
            const QDir descriptors(proc + QStringLiteral("/fd"));
            // Files | System lists descriptor links to pipes, sockets and devices too, not only
            // those to regular files; the comparison is on the exact link target string, so path
            // must be in the same absolute form.
            for (const QString &descriptor : descriptors.entryList(QDir::Files | QDir::System)) {
                if (QFileInfo(descriptors.filePath(descriptor)).symLinkTarget() == path) {
                    found.append(window);
                    break;
                }
            }
        }
        return found;
    }

    // The stored continuity of this test's project; a missing project or one without continuity
    // gives an empty Continuity, so callers see no windows instead of failing.
    Continuity continuity() const
    {
        for (const Project &project : m_store->projects()) {
            if (project.id == m_projectID)
                return project.continuity.value_or(Continuity{});
        }
        return {};
    }

    // The window record whose resource is the paper's item id, or nullopt when the resume has not
    // recorded one for it.
    std::optional<ManagedWindow> paperWindow() const
    {
        for (const ManagedWindow &window : continuity().windows) {
            if (window.resource == m_paperID)
                return window;
        }
        return std::nullopt;
    }

    // The store's session message for this project, empty when there is none; the tests print it
    // when a check fails so the reason shows.
    QString feedback() const
    {
        const auto found = m_store->sessionFeedback().find(m_projectID);
        return found == m_store->sessionFeedback().end() ? QString() : found->second;
    }

    bool runResume()
    {
        m_session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
        // qWaitFor keeps the event loop running until the store leaves its restoring state, giving
        // false if that takes longer than transitionLimit.
        return QTest::qWaitFor([this] { return !m_store->isRestoring(); }, transitionLimit);
    }
    bool runPause()
    {
        m_session->pauseSelectedProject();
        // A pause also passes through the restoring state, so the same wait tells when it has
        // finished.
        return QTest::qWaitFor([this] { return !m_store->isRestoring(); }, transitionLimit);
    }

    // Everything of the application made anew from the library file, as after a restart.
    void startApplication()
    {
        // Torn down from the top: the store first, which takes the session controller with it, so
        // the raw pointer is cleared; then the driver, which was built over the automation and the
        // hosts' adapters, before those go. A failed QVERIFY below returns only from this helper,
        // though the test is still marked failed.
        m_store.reset();
        m_session = nullptr;
        m_driver.reset();
        m_automation.reset();
        m_hosts.reset();
        m_hosts = std::make_unique<LinuxHosts>();
        QVERIFY(m_hosts->desktop().isAvailable());
        // The viewer role has to be present, since every document window in these tests is opened
        // through it.
        QVERIFY2(m_hosts->adapters().count(WindowHost::viewer), "no document viewer role without xdg-open");
        m_automation = std::make_unique<WindowAutomation>();
        m_driver = std::make_unique<LinuxSessionWindows>(m_hosts->adapters(), &m_workspace, m_hosts->defaultBrowser(),
                                                         m_automation.get());
        AppStore::Services services{.pasteboard = &m_pasteboard, .workspace = &m_workspace, .prompts = &m_prompts};
        m_store = std::make_unique<AppStore>(m_library, services);
        QVERIFY(!m_store->libraryUnavailable());
        m_session = new SessionController(m_store.get(), m_driver.get());
        // The session is given an observer of documents already open elsewhere; the resume test
        // expects the notes, held by the user's own viewer, to be left alone.
        m_session->setOpenDocuments(std::make_shared<LinuxOpenDocumentObserver>());
    }

    // Declared first, so it is destroyed last, after everything that talks to the private X
    // server.
    PrivateDesktop m_privateDesktop;
    QTemporaryDir m_work;
    QString m_library;
    QString m_paper;
    QString m_notes;
    QUuid m_projectID;
    QUuid m_paperID;
    // Set only after the private desktop has started, so cleanup shuts down only a desktop that is
    // running.
    bool m_ready = false;

    std::unique_ptr<LinuxHosts> m_hosts;
    std::unique_ptr<WindowAutomation> m_automation;
    std::unique_ptr<LinuxSessionWindows> m_driver;
    // The fakes are declared before the store, so they are destroyed after it and outlive the
    // pointers the store holds to them.
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    FakeUserPrompts m_prompts;
    std::unique_ptr<AppStore> m_store;
    SessionController *m_session = nullptr; // a child of the store

private slots:
    void initTestCase()
    {
        QVERIFY(m_work.isValid());
        // m_ready is set only after this start, so if the macro leaves the function early the flag
        // stays false.
        PRIVATE_DESKTOP_START(m_privateDesktop, "xdotool", "xdg-open", "zathura");
        m_ready = true;
        // The plain X11 session of a new user: xdg-open picks the handler itself.
        qunsetenv("XDG_CURRENT_DESKTOP");
        qunsetenv("DESKTOP_SESSION");
        // Makes zathura, through its poppler desktop entry, the user's default for
        // application/pdf, so xdg-open starts it for the paper.
        const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
        QFile defaults(config + QStringLiteral("/mimeapps.list"));
        QVERIFY(defaults.open(QIODevice::WriteOnly));
        defaults.write("[Default Applications]\napplication/pdf=org.pwmt.zathura-pdf-poppler.desktop\n");
        defaults.close();

        // The paper is the item the resume opens; the notes are the one the user opens by hand
        // before the resume.
        m_paper = m_work.filePath(QStringLiteral("paper.pdf"));
        m_notes = m_work.filePath(QStringLiteral("notes.pdf"));
        writePdf(m_paper, QStringLiteral("Paper"));
        writePdf(m_notes, QStringLiteral("Notes"));

        // The ids of the project and of the paper are kept before the project is encoded, so they
        // can be used to find it and its window once the store has loaded the file.
        Project project;
        project.name = QStringLiteral("Thesis");
        project.symbol = QStringLiteral("doc.fill");
        DocumentItem paper;
        paper.name = QStringLiteral("paper.pdf");
        paper.path = m_paper;
        DocumentItem notes;
        notes.name = QStringLiteral("notes.pdf");
        notes.path = m_notes;
        project.documents = {paper, notes};
        m_projectID = project.id;
        m_paperID = paper.id;

        m_library = m_work.filePath(QStringLiteral("Library/Corvane/shelf.json"));
        QVERIFY(QDir().mkpath(QFileInfo(m_library).absolutePath()));
        QFile file(m_library);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The state holds the one project, marks it selected (restoreSelectedProject and
        // pauseSelectedProject act on it) and uses default settings.
        file.write(LibraryFile::encode(PersistedState{{project}, project.id, AppSettings{}}));
        file.close();
        startApplication();
    }

    // Same order as startApplication; the session controller is not touched because it goes with
    // the store.
    void cleanupTestCase()
    {
        m_store.reset();
        m_driver.reset();
        m_automation.reset();
        m_hosts.reset();
        if (m_ready)
            m_privateDesktop.shutDown();
    }

    void fileHoldersAreTold_data()
    {
        // Each script runs as sh -c script sh document, so $0 is "sh" and $1 the document's path.
        QTest::addColumn<QString>("script"); // run by sh with the document's path as $1
        QTest::addColumn<bool>("holds");
        // "; :" keeps the inner shell from replacing itself with sleep, so its arguments stay.
        QTest::newRow("open on a descriptor") << "exec 3<\"$1\"; exec sleep 60" << true;
        QTest::newRow("open through a link to it")
            << "ln -s \"$1\" \"$1.link\"; exec 3<\"$1.link\"; exec sleep 60" << true;
        QTest::newRow("started with it") << "exec sh -c 'sleep 60; :' viewer \"$1\"" << true;
        QTest::newRow("started with its file address") << "exec sh -c 'sleep 60; :' viewer \"file://$1\"" << true;
        QTest::newRow("started with it relative to its folder")
            << "cd \"$(dirname \"$1\")\" && exec sh -c 'sleep 60; :' viewer \"$(basename \"$1\")\"" << true;
        QTest::newRow("an option that ends in its path") << "exec sh -c 'sleep 60; :' viewer \"--file=$1\"" << false;
        QTest::newRow("a copy of it open") << "cp \"$1\" \"$1.copy\"; exec 3<\"$1.copy\"; exec sleep 60" << false;
        // The rows that hold the file refer to it by a descriptor, directly or through a link, or
        // by a whole argument that is its path, its file address or its name relative to the
        // process's folder; an option that only ends in the path, a copy of the file and no
        // reference at all are not holding it.
        QTest::newRow("nothing of it") << "exec sleep 60" << false;
    }
    void fileHoldersAreTold()
    {
        QFETCH(QString, script);
        QFETCH(bool, holds);
        QTemporaryDir folder;
        const QString document = folder.filePath(QStringLiteral("held.pdf"));
        writePdf(document, QStringLiteral("Held"));
        const pid_t pid = m_privateDesktop.spawn(
            {QStringLiteral("sh"), QStringLiteral("-c"), script, QStringLiteral("sh"), document});
        // The guard kills the spawned process with SIGKILL even when a check below returns early.
        const auto cleanUp = qScopeGuard([pid] { PrivateDesktop::stop(pid, SIGKILL); });
        // Settled once the script has become what it ends in.
        QVERIFY(eventually([pid] {
            const auto process = ProcessTable::process(pid);
            return process && (QFileInfo(process->arguments.value(0)).fileName() == QLatin1String("sleep") ||
                               process->arguments.value(2) == QLatin1String("sleep 60; :"));
        }));
        QCOMPARE(ProcessTable::holdsFile(pid, document), holds);
    }

    void resumeParksAndRestoresOneViewerWindow()
    {
        X11Desktop &desktop = m_hosts->desktop();
        // The user already reads the notes in a viewer of their own.
        m_privateDesktop.spawn({QStringLiteral("zathura"), m_notes});
        QVERIFY(eventually([&] { return viewerWindows(m_notes).size() == 1; }));

        QVERIFY(runResume());
        const std::optional<ManagedWindow> opened = paperWindow();
        QVERIFY2(opened, qPrintable(feedback()));
        QCOMPARE(opened->host, WindowHost::viewer);
        QVERIFY(opened->owner);
        // The viewer maps its window before it has read the file.
        eventually([&] { return viewerWindows(m_paper) == QList<X11Desktop::WindowId>{windowOf(*opened)}; });
        QCOMPARE(viewerWindows(m_paper), QList<X11Desktop::WindowId>{windowOf(*opened)});
        // The pid the window manager reports for the window has to be the owner the resume
        // recorded.
        QCOMPARE(desktop.pid(windowOf(*opened)), std::optional<qint64>(opened->owner->pid));
        // The notes were left in the user's viewer: no second window, nothing recorded for them.
        QCOMPARE(viewerWindows(m_notes).size(), qsizetype(1));
        QCOMPARE(continuity().windows.size(), size_t(1));
        QCOMPARE(feedback(), QStringLiteral("Resumed · True Pause leaves 1 externally opened item(s) on screen."));
        // The fake workspace opened no file, so the paper reached the screen through the viewer
        // host only.
        QVERIFY(m_workspace.openedFiles.isEmpty());

        QVERIFY(runPause());
        const std::optional<ManagedWindow> parked = paperWindow();
        QVERIFY2(parked && parked->parked, qPrintable(feedback()));
        QCOMPARE(parked->identifier, opened->identifier);
        // isHidden is the application's own reading; the WM_STATE check after it confirms the
        // window manager really made the window iconic.
        QVERIFY(desktop.isHidden(windowOf(*opened)));
        QVERIFY(eventually([&] { return icccmState(windowOf(*opened)) == "Iconic"; }, 5000));

        QVERIFY(runResume());
        const std::optional<ManagedWindow> restored = paperWindow();
        QVERIFY2(restored && !restored->parked, qPrintable(feedback()));
        QCOMPARE(restored->identifier, opened->identifier);
        QVERIFY(!desktop.isHidden(windowOf(*opened)));
        // Back in Normal state, and still only this one window holds the paper, so the resume
        // reused it instead of opening a second viewer.
        QVERIFY(eventually([&] { return icccmState(windowOf(*opened)) == "Normal"; }, 5000));
        QCOMPARE(viewerWindows(m_paper), QList<X11Desktop::WindowId>{windowOf(*opened)});
        QCOMPARE(viewerWindows(m_notes).size(), qsizetype(1));
    }

    void restartReusesTheViewerWindow()
    {
        // Relies on the window left by the previous test; without it there is nothing to reuse.
        const std::optional<ManagedWindow> before = paperWindow();
        if (!before)
            QSKIP("the viewer window was not opened");
        QVERIFY(runPause());
        const std::optional<ManagedWindow> saved = paperWindow();
        QVERIFY(saved && saved->parked);
        // The parked record has to reach the library file before startApplication reloads
        // everything from that file alone.
        QVERIFY(m_store->flush());

        startApplication();
        // The freshly built store reads back exactly the parked record that was saved before the
        // restart.
        QCOMPARE(paperWindow(), saved);
        QVERIFY(runResume());
        const std::optional<ManagedWindow> after = paperWindow();
        QVERIFY2(after, qPrintable(feedback()));
        QCOMPARE(after->identifier, before->identifier);
        QVERIFY(!after->parked);
        QVERIFY(!m_hosts->desktop().isHidden(windowOf(*after)));
        // Still the single window from before the restart, now shown again.
        QCOMPARE(viewerWindows(m_paper), QList<X11Desktop::WindowId>{windowOf(*before)});
    }

    void closedByHandOpensAgain()
    {
        const std::optional<ManagedWindow> before = paperWindow();
        if (!before)
            QSKIP("the viewer window was not opened");
        const X11Desktop::WindowId window = windowOf(*before);
        // Closed the way a user would: zathura's own key for it, typed into its window.
        QVERIFY(m_hosts->desktop().activate(window));
        QVERIFY(QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("q")}) == 0);
        // The window has to vanish and no zathura may still hold the paper before the resume, so
        // the resume cannot find it open anywhere.
        QVERIFY(eventually([&] { return !m_hosts->desktop().exists(window); }));
        QVERIFY(viewerWindows(m_paper).isEmpty());

        QVERIFY(runResume());
        const std::optional<ManagedWindow> after = paperWindow();
        QVERIFY2(after, qPrintable(feedback()));
        // The server may hand the new window the old one's id; its owner is another process.
        QVERIFY(after->owner && after->owner != before->owner);
        QVERIFY(!after->parked);
        eventually([&] { return viewerWindows(m_paper) == QList<X11Desktop::WindowId>{windowOf(*after)}; });
        QCOMPARE(viewerWindows(m_paper), QList<X11Desktop::WindowId>{windowOf(*after)});
        // The stale record is replaced by the new window, not added beside it.
        QCOMPARE(continuity().windows.size(), size_t(1));
    }
};

// QTEST_MAIN provides a GUI application object, which drawing text into the PDFs with QPainter
// needs.
QTEST_MAIN(TestDocumentWindows)
#include "tst_documentwindows.moc"
