// Times a resume of a shelf with one folder, one browser page and one terminal command, through
// the real store, session controller and window driver, until all three windows are recorded;
// and, as the yardstick, starting the same three programs directly until their three windows
// are managed. Both run on a private Xvfb + openbox with a throwaway home, the page comes from a
// server on the loopback interface, and every program is closed between rounds. The first
// round warms the caches and is not counted; the two ways take turns going first.
// Prints medians in milliseconds and "resume / direct: R". Run: bench/resume/run [build] [rounds]
#include "capture/BrowserCaptureService.h"
#include "capture/FolderCaptureService.h"
#include "library/LibraryFile.h"
#include "platform/linux/LinuxHostAdapter.h"
#include "platform/linux/LinuxHosts.h"
#include "platform/linux/X11Desktop.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "support/FakePasteboard.h"
#include "support/FakeUserPrompts.h"
#include "support/FakeWorkspace.h"
#include "support/PageServer.h"
#include "support/PrivateDesktop.h"
#include "windows/LinuxSessionWindows.h"
#include "windows/WindowAutomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <unistd.h>
#include <vector>

namespace {

constexpr int defaultRounds = 7;
constexpr int roundLimitMs = 90000;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The programs inherit standard error and fill it with their own chatter; the bench's own
// complaints go to the original one.
int benchErrors = 2;

void fail(const QString &why)
{
    dprintf(benchErrors, "bench_resume: %s\n", qPrintable(why));
}

class Bench {
public:
    QString setUp();
    void tearDown();
    // Milliseconds, or none when the round did not end as it should.
    std::optional<double> resumeOnce();
    std::optional<double> directOnce();
    // Ends every program of the round and waits until the desktop has no client windows.
    void clearDesktop();
    QString programNames() const;

private:
    LinuxHostAdapter *hostAdapter(WindowHost host) const
    {
        return dynamic_cast<LinuxHostAdapter *>(m_hosts->adapters().at(host));
    }

    PrivateDesktop m_desktop;
    QTemporaryDir m_work;
    QTemporaryDir m_shims;
    PageServer m_page;
    std::unique_ptr<LinuxHosts> m_hosts;
    std::unique_ptr<WindowAutomation> m_automation;
    std::unique_ptr<LinuxSessionWindows> m_driver;
    std::unique_ptr<BrowserCaptureService> m_tabs;
    std::unique_ptr<FolderCaptureService> m_folders;
    FakePasteboard m_pasteboard;
    FakeWorkspace m_workspace;
    FakeUserPrompts m_prompts;
    QString m_folder;
    Project m_project;
};

QString Bench::setUp()
{
    if (const QString missing = PrivateDesktop::missing({"chromium", "xterm"}); !missing.isEmpty())
        return missing;
    if (!m_work.isValid() || !m_shims.isValid())
        return QStringLiteral("no temporary folder");

    // The browser runs quietly, offline, and as root where its sandbox cannot start; the same
    // shim serves the resume and the direct start.
    const QString chromium = m_shims.filePath("chromium");
    QFile shim(chromium);
    if (!shim.open(QIODevice::WriteOnly))
        return QStringLiteral("cannot write the browser shim");
    shim.write("#!/bin/sh\nexec " + QFile::encodeName(QStandardPaths::findExecutable("chromium")) +
               " --no-sandbox --no-first-run --disable-background-networking --disable-component-update"
               " --disable-sync --disable-gpu --disable-quic --password-store=basic \"$@\"\n");
    shim.close();
    shim.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("PATH", QFile::encodeName(m_shims.path()) + ":" + qgetenv("PATH"));

    if (const QString failure = m_desktop.start(); !failure.isEmpty())
        return failure;
    if (!m_page.start())
        return QStringLiteral("the page server cannot listen");

    m_hosts = std::make_unique<LinuxHosts>();
    if (!m_hosts->desktop().isAvailable())
        return QStringLiteral("no X11 connection");
    const std::map<WindowHost, HostAdapter *> adapters = m_hosts->adapters();
    for (const WindowHost host : {WindowHost::fileManager, WindowHost::chromium, WindowHost::terminal}) {
        if (!adapters.count(host) || !hostAdapter(host))
            return WindowHosts::displayName(host) + QStringLiteral(" has no program");
    }
    // The first start of a fresh browser profile on a busy machine takes a while.
    hostAdapter(WindowHost::chromium)->setWindowWait(std::chrono::seconds(40));

    m_automation = std::make_unique<WindowAutomation>();
    m_driver =
        std::make_unique<LinuxSessionWindows>(adapters, &m_workspace, m_hosts->defaultBrowser(), m_automation.get());
    m_tabs = std::make_unique<BrowserCaptureService>(adapters);
    m_folders = std::make_unique<FolderCaptureService>(adapters);

    m_folder = m_work.filePath("Atlas");
    QDir().mkpath(m_folder);
    m_project.name = QStringLiteral("Atlas");
    m_project.symbol = QStringLiteral("folder.fill");
    FolderItem folder;
    folder.name = QStringLiteral("Atlas");
    folder.path = m_folder;
    folder.symbol = QStringLiteral("folder.fill");
    m_project.folders = {folder};
    LinkItem link;
    link.title = QStringLiteral("Page");
    link.url = m_page.address(QStringLiteral("page"));
    link.browser = QStringLiteral("Chromium");
    link.symbol = QStringLiteral("globe");
    m_project.links = {link};
    CommandItem command;
    command.title = QStringLiteral("Notes");
    command.command = QStringLiteral("echo started");
    command.workingDirectory = m_folder;
    command.runOnRestore = true;
    m_project.commands = {command};
    return {};
}

void Bench::tearDown()
{
    m_folders.reset();
    m_tabs.reset();
    m_driver.reset();
    m_automation.reset();
    m_hosts.reset();
    m_desktop.shutDown();
}

QString Bench::programNames() const
{
    QStringList names;
    for (const WindowHost host : {WindowHost::fileManager, WindowHost::chromium, WindowHost::terminal})
        names.append(hostAdapter(host)->program().name);
    return names.join(QStringLiteral(", "));
}

std::optional<double> Bench::resumeOnce()
{
    // A fresh library each round: nothing recorded from the round before is checked first.
    const QString library = m_work.filePath(QStringLiteral("Library/shelf.json"));
    QDir().mkpath(QFileInfo(library).absolutePath());
    AppSettings settings;
    settings.confirmBeforeRunningCommands = false;
    QFile file(library);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return std::nullopt;
    file.write(LibraryFile::encode(PersistedState{{m_project}, m_project.id, settings}));
    file.close();

    AppStore::Services services{.pasteboard = &m_pasteboard,
                                .workspace = &m_workspace,
                                .prompts = &m_prompts,
                                .tabs = m_tabs.get(),
                                .folders = m_folders.get()};
    AppStore store(library, services);
    auto *session = new SessionController(&store, m_driver.get());

    QEventLoop loop;
    QObject::connect(&store, &AppStore::isRestoringChanged, &loop, [&] {
        if (!store.isRestoring())
            loop.quit();
    });
    QTimer::singleShot(roundLimitMs, &loop, &QEventLoop::quit);
    QElapsedTimer timer;
    timer.start();
    session->restoreSelectedProject(SessionController::ReturnPanel::hidden);
    if (store.isRestoring())
        loop.exec();
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;

    size_t windows = 0;
    for (const Project &project : store.projects()) {
        if (project.id == m_project.id && project.continuity)
            windows = project.continuity->windows.size();
    }
    if (store.isRestoring() || windows != 3) {
        const auto feedback = store.sessionFeedback().find(m_project.id);
        fail(QStringLiteral("the resume recorded %1 windows: %2")
                 .arg(windows)
                 .arg(feedback == store.sessionFeedback().end() ? QString() : feedback->second));
        return std::nullopt;
    }
    return elapsed;
}

std::optional<double> Bench::directOnce()
{
    X11Desktop &desktop = m_hosts->desktop();
    const QList<X11Desktop::WindowId> before = desktop.clientList();
    const HostProgram &fileManager = hostAdapter(WindowHost::fileManager)->program();
    const HostProgram &browser = hostAdapter(WindowHost::chromium)->program();
    const HostProgram &terminal = hostAdapter(WindowHost::terminal)->program();
    const QString line = QStringLiteral("cd -- '%1' && echo started; exec /bin/sh -i").arg(m_folder);

    QElapsedTimer timer;
    timer.start();
    const bool started =
        QProcess::startDetached(fileManager.executable, fileManager.openArguments(m_folder)) &&
        QProcess::startDetached(browser.executable,
                                {QStringLiteral("--new-window"), m_page.address(QStringLiteral("page"))}) &&
        QProcess::startDetached(terminal.executable,
                                terminal.terminalArguments({QStringLiteral("/bin/sh"), QStringLiteral("-c"), line}));
    if (!started) {
        fail(QStringLiteral("a program did not start"));
        return std::nullopt;
    }
    // Done when three new windows of three different programs are managed.
    while (timer.elapsed() < roundLimitMs) {
        QSet<QString> programs;
        for (X11Desktop::WindowId window : desktop.clientList()) {
            if (before.contains(window))
                continue;
            if (const auto windowClass = desktop.windowClass(window))
                programs.insert(windowClass->className.toLower());
        }
        if (programs.size() >= 3)
            return double(timer.nsecsElapsed()) / 1e6;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        QThread::msleep(5);
    }
    fail(QStringLiteral("the three windows did not appear"));
    return std::nullopt;
}

void Bench::clearDesktop()
{
    m_desktop.stopPrograms();
    QElapsedTimer timer;
    timer.start();
    while (!m_hosts->desktop().clientList().isEmpty() && timer.elapsed() < 10000)
        QTest::qWait(50);
    // Lets the server and the window manager settle before the next round is timed.
    QTest::qWait(300);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, QByteArray(argv[1]).toInt()) : defaultRounds;
    benchErrors = dup(STDERR_FILENO);
    if (const int quiet = open("/dev/null", O_WRONLY); quiet >= 0) {
        dup2(quiet, STDERR_FILENO);
        close(quiet);
    }

    Bench bench;
    if (const QString failure = bench.setUp(); !failure.isEmpty()) {
        fail(failure);
        bench.tearDown();
        return 1;
    }
    std::printf("programs: %s\n", qPrintable(bench.programNames()));

    std::vector<double> resumed;
    std::vector<double> direct;
    bool ok = true;
    for (int round = 0; round <= rounds && ok; ++round) {
        std::optional<double> resumeMs;
        std::optional<double> directMs;
        const bool resumeFirst = round % 2 == 0;
        for (int turn = 0; turn < 2 && ok; ++turn) {
            const bool resumeTurn = (turn == 0) == resumeFirst;
            std::optional<double> &measured = resumeTurn ? resumeMs : directMs;
            measured = resumeTurn ? bench.resumeOnce() : bench.directOnce();
            bench.clearDesktop();
            ok = measured.has_value();
        }
        if (!ok)
            break;
        std::printf("round %d%s: resume %.0f ms, direct %.0f ms\n", round, round == 0 ? " (warm-up)" : "", *resumeMs,
                    *directMs);
        std::fflush(stdout);
        if (round > 0) {
            resumed.push_back(*resumeMs);
            direct.push_back(*directMs);
        }
    }
    bench.tearDown();
    if (!ok || resumed.empty())
        return 1;

    const double resumeMedian = median(resumed);
    const double directMedian = median(direct);
    std::printf("resume (median of %zu): %.0f ms\n", resumed.size(), resumeMedian);
    std::printf("direct (median of %zu): %.0f ms\n", direct.size(), directMedian);
    std::printf("resume / direct: %.2f\n", resumeMedian / directMedian);
    return 0;
}
