// Reading what is open: every tab and folder for the capture commands, the front windows for
// scans. Hosts are fakes that answer with folders or tabs, fail, or throw.
#include "base/Errors.h"
#include "capture/BrowserCaptureService.h"
#include "capture/CaptureContext.h"
#include "capture/FolderCaptureService.h"
#include "support/FakeHostAdapter.h"
#include "windows/SessionError.h"
#include "windows/WindowAutomation.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>

#include <memory>

namespace {

// How a fake host answers a read.
struct Answer {
    // notRunning makes isRunning false. notRunning and runningWithoutStart both give the base
    // adapter no start time. shows answers normally. The last four kinds make every read throw
    // after it is logged.
    enum class Kind { notRunning, runningWithoutStart, shows, failure, refusal, throwsSession, throwsPosix };
    Kind kind = Kind::notRunning;
    QStringList folders;
    std::vector<CapturedTab> tabs;
    QString detail; // of a failure or a refusal, or the thrown message

    // The factories fill the fields in declaration order: kind, folders, tabs, detail.
    static Answer off() { return {Kind::notRunning, {}, {}, {}}; }
    // A host that runs but whose start is unknown can still carry folders and tabs; the
    // frontWindows rows check that they are never read.
    static Answer noStart(QStringList folders = {}, std::vector<CapturedTab> tabs = {})
    {
        return {Kind::runningWithoutStart, std::move(folders), std::move(tabs), {}};
    }
    static Answer showsFolders(QStringList folders) { return {Kind::shows, std::move(folders), {}, {}}; }
    static Answer showsTabs(std::vector<CapturedTab> tabs) { return {Kind::shows, {}, std::move(tabs), {}}; }
    static Answer fails(QString detail) { return {Kind::failure, {}, {}, std::move(detail)}; }
    static Answer refuses(QString detail = {}) { return {Kind::refusal, {}, {}, std::move(detail)}; }
    static Answer throwsSession(QString text) { return {Kind::throwsSession, {}, {}, std::move(text)}; }
    // Carries no detail; the thrown error is always ENOENT with the text "chromium".
    static Answer throwsPosix() { return {Kind::throwsPosix, {}, {}, {}}; }
};

// A fake host whose window reads answer as told and are logged, in the order they came, into a
// log shared by all hosts of a test.
class ReadingHost : public FakeHostAdapter {
public:
    // One Log is shared by every host of a test. Both the append in logRead and the copy in
    // Hosts::reads take the mutex.
    struct Log {
        QMutex mutex;
        QStringList reads; // "<host> front" / "<host> all"
    };

    // The base gets an empty start time for hosts that are off or whose start is unknown, and a
    // fixed timestamp for every other kind.
    ReadingHost(QString name, Answer answer, std::shared_ptr<Log> log)
        : FakeHostAdapter(answer.kind == Answer::Kind::notRunning || answer.kind == Answer::Kind::runningWithoutStart
                              ? std::nullopt
                              : std::optional<Timestamp>(700000000.25)),
          m_name(std::move(name)), m_answer(std::move(answer)), m_log(std::move(log))
    {
    }

    // True for every kind but notRunning, including runningWithoutStart.
    bool isRunning() const override { return m_answer.kind != Answer::Kind::notRunning; }
    // The read is logged before any throw, so failing reads still show in the log. The reach only
    // changes the log entry; the same folders are returned for front and all.
    QStringList folders(WindowReach reach) override
    {
        logRead(reach);
        return m_answer.folders;
    }
    // Same as folders: log first, possibly throw, then return the configured tabs whatever the
    // reach.
    std::vector<CapturedTab> tabs(WindowReach reach) override
    {
        logRead(reach);
        return m_answer.tabs;
    }

private:
    // The inner braces release the lock before the switch, so the exception is raised without the
    // mutex held.
    void logRead(WindowReach reach)
    {
        {
            QMutexLocker lock(&m_log->mutex);
            m_log->reads.append(m_name +
                                (reach == WindowReach::front ? QStringLiteral(" front") : QStringLiteral(" all")));
        }
        switch (m_answer.kind) {
        case Answer::Kind::failure:
            // The everyFolder rows show the split between the two HostFailure kinds: a failed read
            // becomes an error, while a file manager's refusal becomes a note.
            throw HostFailure::failed(m_answer.detail);
        case Answer::Kind::refusal:
            throw HostFailure::refused(m_answer.detail);
        case Answer::Kind::throwsSession:
            throw SessionError::message(m_answer.detail);
        case Answer::Kind::throwsPosix:
            throw PosixError(ENOENT, QStringLiteral("chromium"));
        // shows, notRunning and runningWithoutStart fall through, so the read returns normally.
        default:
            break;
        }
    }

    QString m_name;
    Answer m_answer;
    std::shared_ptr<Log> m_log;
};

// Owns the fakes through unique_ptr and hands raw pointers to the CaptureHosts map. Each test
// builds its Hosts before the service, so the fakes outlive every service that uses the map.
struct Hosts {
    std::shared_ptr<ReadingHost::Log> log = std::make_shared<ReadingHost::Log>();
    std::vector<std::unique_ptr<ReadingHost>> owned;
    CaptureHosts map;

    // A second add for the same WindowHost replaces the map entry, while the earlier fake stays
    // alive in owned.
    void add(WindowHost host, const QString &name, const Answer &answer)
    {
        owned.push_back(std::make_unique<ReadingHost>(name, answer, log));
        map[host] = owned.back().get();
    }
    // Returns a copy taken under the lock, so the comparison never sees a log that is still
    // changing.
    QStringList reads() const
    {
        QMutexLocker lock(&log->mutex);
        return log->reads;
    }
};

QStringList describe(const std::vector<LinkItem> &links)
{
    QStringList lines;
    for (const LinkItem &link : links) {
        lines.append(QStringList{link.title, link.url, link.browser.value_or(QStringLiteral("<none>")), link.symbol,
                                 link.openOnResume == std::optional<bool>(true) ? QStringLiteral("opens")
                                                                                : QStringLiteral("<not set>")}
                         .join(QStringLiteral(" | ")));
    }
    return lines;
}

QStringList describe(const std::vector<Suggestion> &candidates)
{
    QStringList lines;
    for (const Suggestion &candidate : candidates) {
        lines.append(QStringList{Suggestion::kindName(candidate.kind), candidate.title, candidate.value,
                                 candidate.browser.value_or(QStringLiteral("<none>")),
                                 QStringLiteral("reason=") + candidate.reason}
                         .join(QStringLiteral(" | ")));
    }
    return lines;
}

// Expected links: title | url | browser | symbol | opens.
QString chromeLink(const QString &title, const QString &url)
{
    // Every captured Chrome link names "Google Chrome", uses the globe symbol and has openOnResume
    // set to true.
    return QStringList{title, url, QStringLiteral("Google Chrome"), QStringLiteral("globe"), QStringLiteral("opens")}
        .join(QStringLiteral(" | "));
}
// The Firefox role is stored as safari; its links name Firefox.
QString firefoxLink(const QString &title, const QString &url)
{
    return QStringList{title, url, QStringLiteral("Firefox"), QStringLiteral("safari.fill"), QStringLiteral("opens")}
        .join(QStringLiteral(" | "));
}
// A folder suggestion has no browser and an empty reason; the path is given as it is expected
// after standardizing.
QString folderCandidate(const QString &title, const QString &path)
{
    return QStringList{QStringLiteral("folder"), title, path, QStringLiteral("<none>"), QStringLiteral("reason=")}.join(
        QStringLiteral(" | "));
}
// A tab suggestion names the browser's display name and has an empty reason.
QString tabCandidate(const QString &title, const QString &url, const QString &browser)
{
    return QStringList{QStringLiteral("tab"), title, url, browser, QStringLiteral("reason=")}.join(
        QStringLiteral(" | "));
}

// Runs a task to its end; the front-window reader reports failures in its result, never by throwing.
template <typename T> T finish(QCoro::Task<T> task)
{
    // Blocks, running an event loop until the task completes, and returns the task's value.
    return QCoro::waitFor(std::move(task));
}

} // namespace

// Answer has to be a registered meta-type to serve as a QTest data column.
Q_DECLARE_METATYPE(Answer)
Q_DECLARE_METATYPE(WindowHost)

class TestCapture : public QObject {
    Q_OBJECT

private slots:
    // The Firefox host is logged under the name "safari", so "safari all" means Firefox was asked
    // for all of its windows.
    void openTabs_data()
    {
        QTest::addColumn<Answer>("safari");
        QTest::addColumn<Answer>("chrome");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("reads");

        // Firefox is read before Chrome, so every row where both run expects reads in this order.
        const QStringList both{QStringLiteral("safari all"), QStringLiteral("chrome all")};

        // A host that is not running does not appear in the reads, so it is never asked.
        QTest::newRow("only Chrome runs: Firefox is never asked")
            << Answer::off() << Answer::showsTabs({{"Docs", "https://docs.example/"}})
            << QStringList{chromeLink("Docs", "https://docs.example/")} << QStringList{"chrome all"};
        QTest::newRow("only Firefox runs: Chrome is never asked")
            << Answer::showsTabs({{"Mail", "https://mail.example/"}}) << Answer::off()
            << QStringList{firefoxLink("Mail", "https://mail.example/")} << QStringList{"safari all"};
        QTest::newRow("neither runs") << Answer::off() << Answer::off() << QStringList() << QStringList();
        // Firefox is read first, so when both browsers show the same address, its copy wins and
        // Chrome's is dropped.
        QTest::newRow("same address in both: the Firefox link stays")
            << Answer::showsTabs({{"Firefox Copy", "https://same.example/"}, {"Only Firefox", "https://s.example/"}})
            << Answer::showsTabs({{"Chrome Copy", "https://same.example/"}, {"Only Chrome", "https://c.example/"}})
            << QStringList{firefoxLink("Firefox Copy", "https://same.example/"),
                           firefoxLink("Only Firefox", "https://s.example/"),
                           chromeLink("Only Chrome", "https://c.example/")}
            << both;
        // Inside one browser the first tab with an address wins, and later repeats are dropped.
        QTest::newRow("repeat within one browser: the earlier tab stays")
            << Answer::off()
            << Answer::showsTabs(
                   {{"First", "https://a.example/"}, {"Second", "https://a.example/"}, {"Other", "https://b.example/"}})
            << QStringList{chromeLink("First", "https://a.example/"), chromeLink("Other", "https://b.example/")}
            << QStringList{"chrome all"};
        // Addresses are compared as exact strings, so these three are all kept.
        QTest::newRow("addresses that differ only in case or a slash are different")
            << Answer::off()
            << Answer::showsTabs(
                   {{"A", "https://a.example/Path"}, {"B", "https://a.example/path"}, {"C", "https://a.example/path/"}})
            << QStringList{chromeLink("A", "https://a.example/Path"), chromeLink("B", "https://a.example/path"),
                           chromeLink("C", "https://a.example/path/")}
            << QStringList{"chrome all"};
        // An empty title is replaced by the tab's address.
        QTest::newRow("empty title becomes the address")
            << Answer::off() << Answer::showsTabs({{"", "https://untitled.example/x"}})
            << QStringList{chromeLink("https://untitled.example/x", "https://untitled.example/x")}
            << QStringList{"chrome all"};
        // A tab with an empty address is dropped, whether or not it has a title.
        QTest::newRow("tabs without an address are skipped")
            << Answer::off() << Answer::showsTabs({{"No address", ""}, {"", ""}, {"Kept", "https://k.example/"}})
            << QStringList{chromeLink("Kept", "https://k.example/")} << QStringList{"chrome all"};
        // The address is neither trimmed nor filtered by scheme.
        QTest::newRow("the address is kept as given, spaces and odd schemes included")
            << Answer::off()
            << Answer::showsTabs({{"Spaced", "  https://s.example/a b "},
                                  {"Local", "file:///tmp/page.html"},
                                  {"Script", "javascript:void(0)"}})
            << QStringList{chromeLink("Spaced", "  https://s.example/a b "),
                           chromeLink("Local", "file:///tmp/page.html"), chromeLink("Script", "javascript:void(0)")}
            << QStringList{"chrome all"};
        // captureOpenTabs returns only links, so a failing host just contributes nothing and the
        // next host is still read.
        QTest::newRow("a failing Firefox gives nothing, Chrome is still read")
            << Answer::fails("execution error") << Answer::showsTabs({{"C", "https://c.example/"}})
            << QStringList{chromeLink("C", "https://c.example/")} << both;
        QTest::newRow("a refusing Firefox gives nothing")
            << Answer::refuses() << Answer::showsTabs({{"C", "https://c.example/"}})
            << QStringList{chromeLink("C", "https://c.example/")} << both;
        QTest::newRow("a throwing Chrome gives nothing, Firefox's links stay")
            << Answer::showsTabs({{"S", "https://s.example/"}})
            << Answer::throwsSession("Chromium’s open tabs are stored encrypted and can’t be read.")
            << QStringList{firefoxLink("S", "https://s.example/")} << both;
        // A Chrome that throws a PosixError is still counted as running and read once, but it adds
        // no links.
        QTest::newRow("a Chrome that cannot be started gives nothing")
            << Answer::off() << Answer::throwsPosix() << QStringList() << QStringList{"chrome all"};
    }
    // The map registers the "safari"-named fake as the Firefox host and the "chrome"-named fake as
    // the Chromium host. Besides the links and reads, the test checks their ids.
    void openTabs()
    {
        QFETCH(Answer, safari);
        QFETCH(Answer, chrome);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::firefox, QStringLiteral("safari"), safari);
        hosts.add(WindowHost::chromium, QStringLiteral("chrome"), chrome);
        BrowserCaptureService service(hosts.map);

        const std::vector<LinkItem> links = service.captureOpenTabs();
        QCOMPARE(describe(links), expected);
        QCOMPARE(hosts.reads(), reads);
        QSet<QUuid> ids;
        for (const LinkItem &link : links)
            ids.insert(link.id);
        // The set is as large as the list only if no two links share an id.
        QCOMPARE(ids.size(), qsizetype(links.size()));
        // No link may carry the null QUuid.
        QVERIFY(!ids.contains(QUuid()));
    }

    // Tab capture reads only browser hosts: the file manager in the map is never asked, and an
    // empty map yields no links.
    void openTabsAskNoHostTheDesktopLacks()
    {
        Hosts hosts;
        hosts.add(WindowHost::chromium, QStringLiteral("chrome"), Answer::showsTabs({{"C", "https://c.example/"}}));
        hosts.add(WindowHost::fileManager, QStringLiteral("finder"), Answer::showsFolders({"/tmp/"}));
        BrowserCaptureService service(hosts.map);
        QCOMPARE(describe(service.captureOpenTabs()), QStringList{chromeLink("C", "https://c.example/")});
        QCOMPARE(hosts.reads(), QStringList{"chrome all"});

        BrowserCaptureService empty({});
        QVERIFY(empty.captureOpenTabs().empty());
    }

    // Each capture makes new ids, so capturing the same tab twice never gives a repeated id.
    void openTabsGetFreshIdsEachTime()
    {
        Hosts hosts;
        hosts.add(WindowHost::chromium, QStringLiteral("chrome"), Answer::showsTabs({{"C", "https://c.example/"}}));
        BrowserCaptureService service(hosts.map);
        const auto first = service.captureOpenTabs();
        const auto second = service.captureOpenTabs();
        QCOMPARE(first.size(), size_t(1));
        QCOMPARE(second.size(), size_t(1));
        QVERIFY(first[0].id != second[0].id);
    }

    // asked tells whether the file manager must be read exactly once for all windows.
    void openFolders_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<bool>("asked");

        // A path that differs from an earlier one only by a trailing slash counts as the same
        // folder. The first spelling is the one returned.
        QTest::newRow("a folder open in several windows comes once")
            << Answer::showsFolders({"/home/ana/Project/", "/home/ana/Project", "/srv/data/", "/home/ana/Project/"})
            << QStringList{"/home/ana/Project/", "/srv/data/"} << true;
        // Apart from repeats, paths are returned unchanged, with no dot or slash cleanup.
        QTest::newRow("paths are taken as they are") << Answer::showsFolders({"/home/ana/My Files/./x//", "/tmp"})
                                                     << QStringList{"/home/ana/My Files/./x//", "/tmp"} << true;
        QTest::newRow("empty paths are dropped") << Answer::showsFolders({"", "/a/", ""}) << QStringList{"/a/"} << true;
        // An empty list is still a read, so asked is true.
        QTest::newRow("no windows") << Answer::showsFolders({}) << QStringList() << true;
        QTest::newRow("not running: never asked") << Answer::off() << QStringList() << false;
        // The failure's detail looks like a path but is never taken as a folder.
        QTest::newRow("a failing read gives nothing") << Answer::fails("/a/") << QStringList() << true;
        QTest::newRow("a refused read gives nothing") << Answer::refuses() << QStringList() << true;
        QTest::newRow("a throwing read gives nothing") << Answer::throwsPosix() << QStringList() << true;
    }
    // The Chromium host in the map shows tabs, but folder capture must never read it.
    void openFolders()
    {
        QFETCH(Answer, finder);
        QFETCH(QStringList, expected);
        QFETCH(bool, asked);

        Hosts hosts;
        hosts.add(WindowHost::fileManager, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::chromium, QStringLiteral("chrome"), Answer::showsTabs({{"C", "https://c.example/"}}));
        FolderCaptureService service(hosts.map);
        QCOMPARE(service.captureOpenFolders(), expected);
        QCOMPARE(hosts.reads(), asked ? QStringList{"finder all"} : QStringList());
    }

    // The terminal's folders follow the file manager's; a folder both show comes once.
    void openFoldersOfTerminals_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<Answer>("terminal");
        QTest::addColumn<QStringList>("expected");
        QTest::addColumn<QStringList>("reads");

        const QStringList both{"finder all", "terminal all"};
        // "/srv/atlas/" from the terminal repeats "/srv/atlas" from the file manager, so only the
        // file manager's spelling stays.
        QTest::newRow("both, each folder once")
            << Answer::showsFolders({"/srv/atlas", "/srv/docs/"}) << Answer::showsFolders({"/srv/atlas/", "/tmp/work"})
            << QStringList{"/srv/atlas", "/srv/docs/", "/tmp/work"} << both;
        // A file manager that refuses still counts as read. The terminal's folders are listed on
        // their own, and no note is returned here.
        QTest::newRow("a file manager that shares nothing: the terminals' folders")
            << Answer::refuses("PCManFM") << Answer::showsFolders({"/tmp/work", "/srv/b c"})
            << QStringList{"/tmp/work", "/srv/b c"} << both;
        QTest::newRow("no file manager running") << Answer::off() << Answer::showsFolders({"/tmp/work"})
                                                 << QStringList{"/tmp/work"} << QStringList{"terminal all"};
        // The terminal's failure detail is not taken as a folder; the file manager's folders are
        // kept.
        QTest::newRow("a failing terminal leaves the file manager's folders")
            << Answer::showsFolders({"/srv/atlas"}) << Answer::fails("/tmp/x") << QStringList{"/srv/atlas"} << both;
    }
    void openFoldersOfTerminals()
    {
        QFETCH(Answer, finder);
        QFETCH(Answer, terminal);
        QFETCH(QStringList, expected);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::fileManager, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::terminal, QStringLiteral("terminal"), terminal);
        FolderCaptureService service(hosts.map);
        QCOMPARE(service.captureOpenFolders(), expected);
        QCOMPARE(hosts.reads(), reads);
    }

    // With no hosts at all the result is an empty list.
    void openFoldersWithoutAFileManager()
    {
        FolderCaptureService service({});
        QCOMPARE(service.captureOpenFolders(), QStringList());
    }

    void frontWindows_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<Answer>("terminal");
        QTest::addColumn<Answer>("safari");
        QTest::addColumn<Answer>("chrome");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("reads");

        // Leaves out "terminal front" because every row that uses it has the terminal off.
        const QStringList all{"finder front", "safari front", "chrome front"};

        // Candidates come in host order: file manager, terminal, Firefox, Chrome. A folder's title
        // is its last path component, and its path loses the trailing slash.
        QTest::newRow("every host, in order")
            << Answer::showsFolders({"/home/ana/Atlas/"}) << Answer::showsFolders({"/home/ana/Shell"})
            << Answer::showsTabs({{"Mail", "https://mail.example/"}})
            << Answer::showsTabs({{"Docs", "https://docs.example/"}, {"Issues", "https://issues.example/"}})
            << QStringList{folderCandidate("Atlas", "/home/ana/Atlas"), folderCandidate("Shell", "/home/ana/Shell"),
                           tabCandidate("Mail", "https://mail.example/", "Firefox"),
                           tabCandidate("Docs", "https://docs.example/", "Google Chrome"),
                           tabCandidate("Issues", "https://issues.example/", "Google Chrome")}
            << QStringList() << QStringList{"finder front", "terminal front", "safari front", "chrome front"};
        // A failure becomes "<display name> could not complete the window request. " followed by
        // the detail, and the other hosts are still read.
        QTest::newRow("one host's error is collected and the others are read")
            << Answer::showsFolders({"/srv/x"}) << Answer::off() << Answer::fails("execution error: gone")
            << Answer::showsTabs({{"C", "https://c.example/"}})
            << QStringList{folderCandidate("x", "/srv/x"), tabCandidate("C", "https://c.example/", "Google Chrome")}
            << QStringList{"Firefox could not complete the window request. execution error: gone"} << all;
        // Errors follow host order. The PosixError gives its own description, the Firefox refusal
        // becomes a permission error naming Firefox, and the session error's message is passed on
        // as given.
        QTest::newRow("errors of every kind, each host once")
            << Answer::throwsPosix() << Answer::off() << Answer::refuses()
            << Answer::throwsSession("Chromium’s open tabs are stored encrypted and can’t be read.") << QStringList()
            << QStringList{PosixError(ENOENT, QStringLiteral("chromium")).description(),
                           SessionError::permission(QStringLiteral("Firefox")).description(),
                           QStringLiteral("Chromium’s open tabs are stored encrypted and can’t be read.")}
            << all;
        // Empty answers from running hosts add neither candidates nor errors.
        QTest::newRow("empty answers are no error")
            << Answer::showsFolders({}) << Answer::off() << Answer::showsTabs({}) << Answer::showsTabs({})
            << QStringList() << QStringList() << all;
        QTest::newRow("hosts not running are never asked")
            << Answer::off() << Answer::off() << Answer::off() << Answer::showsTabs({{"C", "https://c.example/"}})
            << QStringList{tabCandidate("C", "https://c.example/", "Google Chrome")} << QStringList()
            << QStringList{"chrome front"};
        // These hosts report that they are running but have no start time. None of them is read,
        // so their folders and tabs never become candidates.
        QTest::newRow("a host whose start cannot be told is never asked")
            << Answer::noStart({"/home/ana/Atlas/"}) << Answer::off()
            << Answer::noStart({}, {{"S", "https://s.example/"}}) << Answer::off() << QStringList() << QStringList()
            << QStringList();
        // The path is standardized: "/home/ana/./Atlas//notes/../" becomes "/home/ana/Atlas", and
        // its last component gives the title.
        QTest::newRow("trailing slash and dot components dropped")
            << Answer::showsFolders({"/home/ana/./Atlas//notes/../"}) << Answer::off() << Answer::off() << Answer::off()
            << QStringList{folderCandidate("Atlas", "/home/ana/Atlas")} << QStringList() << QStringList{"finder front"};
        QTest::newRow("a blank that ends a folder's name is part of it")
            << Answer::showsFolders({"/home/ana/Deep Folder /"}) << Answer::off() << Answer::off() << Answer::off()
            << QStringList{folderCandidate("Deep Folder ", "/home/ana/Deep Folder ")} << QStringList()
            << QStringList{"finder front"};
        // The root folder is titled "/" and its path stays "/".
        QTest::newRow("the root folder") << Answer::showsFolders({"/"}) << Answer::off() << Answer::off()
                                         << Answer::off() << QStringList{folderCandidate("/", "/")} << QStringList()
                                         << QStringList{"finder front"};
        // Unlike captureOpenTabs, the front-window reading keeps an empty title instead of putting
        // in the address.
        QTest::newRow("empty Firefox title is kept")
            << Answer::off() << Answer::off() << Answer::showsTabs({{"", "https://untitled.example/"}}) << Answer::off()
            << QStringList{tabCandidate("", "https://untitled.example/", "Firefox")} << QStringList()
            << QStringList{"safari front"};
        QTest::newRow("tabs without an address are skipped")
            << Answer::off() << Answer::off() << Answer::showsTabs({{"Lonely", ""}})
            << Answer::showsTabs({{"No address", ""}, {"Kept", "https://k.example/#x"}})
            << QStringList{tabCandidate("Kept", "https://k.example/#x", "Google Chrome")} << QStringList()
            << QStringList{"safari front", "chrome front"};
        // The front-window reading drops no repeats, so the same address from both browsers gives
        // two candidates.
        QTest::newRow("repeats are left for the reviewers")
            << Answer::off() << Answer::off() << Answer::showsTabs({{"S", "https://same.example/"}})
            << Answer::showsTabs({{"C", "https://same.example/"}})
            << QStringList{tabCandidate("S", "https://same.example/", "Firefox"),
                           tabCandidate("C", "https://same.example/", "Google Chrome")}
            << QStringList() << QStringList{"safari front", "chrome front"};
    }
    // The hosts are added in a different order from the reads the rows expect, so the reading
    // order does not follow the order of the add calls.
    void frontWindows()
    {
        QFETCH(Answer, finder);
        QFETCH(Answer, terminal);
        QFETCH(Answer, safari);
        QFETCH(Answer, chrome);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::fileManager, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::firefox, QStringLiteral("safari"), safari);
        hosts.add(WindowHost::chromium, QStringLiteral("chrome"), chrome);
        hosts.add(WindowHost::terminal, QStringLiteral("terminal"), terminal);
        WindowAutomation automation;

        // result.first holds the suggestions and result.second the error descriptions. The
        // automation object lives on the stack and outlives the temporary context.
        const CaptureContext::Result result = finish(CaptureContext(hosts.map, &automation).openContext());
        QCOMPARE(describe(result.first), candidates);
        QCOMPARE(result.second, errors);
        QCOMPARE(hosts.reads(), reads);
    }

    // Symbolic links stay as the user sees them: the suggestion names the link, not its target.
    void frontFolderKeepsSymbolicLinks()
    {
        // The link and its target live in a temporary folder that is removed when dir goes out of
        // scope.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString target = dir.filePath("real/Atlas");
        QVERIFY(QDir().mkpath(target));
        const QString link = dir.filePath("Shortcut");
        // Makes "Shortcut" a symbolic link to real/Atlas. The file manager then reports the link's
        // path with a trailing slash.
        QVERIFY(QFile::link(target, link));

        Hosts hosts;
        hosts.add(WindowHost::fileManager, QStringLiteral("finder"), Answer::showsFolders({link + "/"}));
        WindowAutomation automation;
        const CaptureContext::Result result = finish(CaptureContext(hosts.map, &automation).openContext());
        // Standardizing drops the slash but does not resolve the link, so the title and path name
        // "Shortcut".
        QCOMPARE(describe(result.first), QStringList{folderCandidate("Shortcut", link)});
        QVERIFY(result.second.isEmpty());
    }

    // The capture review's reading: every folder window of the file manager and the terminal,
    // the front windows of the browsers, and a note when the file manager shares nothing.
    void everyFolder_data()
    {
        QTest::addColumn<Answer>("finder");
        QTest::addColumn<Answer>("terminal");
        QTest::addColumn<QStringList>("candidates");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("reads");

        // In this reach, file manager and terminal are read for all windows, and Chrome only for
        // its front window, always last.
        const QStringList all{"finder all", "terminal all", "chrome front"};
        const QString docs = tabCandidate("Docs", "https://docs.example/", "Google Chrome");
        // Nothing is merged here: "/srv/atlas" from both hosts appears twice. "/srv/b c/" loses
        // its trailing slash, and the browser candidate comes last.
        QTest::newRow("every window of both, then the browser's front window")
            << Answer::showsFolders({"/srv/atlas", "/srv/b c/"}) << Answer::showsFolders({"/tmp/work", "/srv/atlas"})
            << QStringList{folderCandidate("atlas", "/srv/atlas"), folderCandidate("b c", "/srv/b c"),
                           folderCandidate("work", "/tmp/work"), folderCandidate("atlas", "/srv/atlas"), docs}
            << QStringList() << QStringList() << all;
        QTest::newRow("a blank that ends a folder's name is part of it")
            << Answer::showsFolders({"/srv/trail "}) << Answer::off()
            << QStringList{folderCandidate("trail ", "/srv/trail "), docs} << QStringList() << QStringList()
            << QStringList{"finder all", "chrome front"};
        // A refusal from the file manager becomes a note that uses the refusal's detail as the
        // name, not an error.
        QTest::newRow("a file manager that shares nothing is named in a note")
            << Answer::refuses("PCManFM") << Answer::showsFolders({"/tmp/work"})
            << QStringList{folderCandidate("work", "/tmp/work"), docs} << QStringList()
            << QStringList{"PCManFM does not share its open folders; folders open in a terminal are listed."} << all;
        // With an empty detail, the note speaks of "Your file manager".
        QTest::newRow("one whose name is unknown is called the file manager")
            << Answer::refuses() << Answer::off() << QStringList{docs} << QStringList()
            << QStringList{"Your file manager does not share its open folders; folders open in a terminal are listed."}
            << QStringList{"finder all", "chrome front"};
        // An empty folder list is an answer, not a refusal, so no note is made.
        QTest::newRow("a file manager with no windows open shares, so no note")
            << Answer::showsFolders({}) << Answer::showsFolders({}) << QStringList{docs} << QStringList()
            << QStringList() << all;
        // The file manager's failure is an error under its display name. The terminal's refusal
        // becomes a permission error, because only the file manager's refusal is turned into a
        // note.
        QTest::newRow("failures are errors, not notes")
            << Answer::fails("gone") << Answer::refuses("XTerm") << QStringList{docs}
            << QStringList{"The file manager could not complete the window request. gone",
                           SessionError::permission(WindowHosts::displayName(WindowHost::terminal)).description()}
            << QStringList() << all;
    }
    // Same hosts as frontWindows minus Firefox, with Chromium always showing one tab. The context
    // is built with the everyFolder reach.
    void everyFolder()
    {
        QFETCH(Answer, finder);
        QFETCH(Answer, terminal);
        QFETCH(QStringList, candidates);
        QFETCH(QStringList, errors);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, reads);

        Hosts hosts;
        hosts.add(WindowHost::fileManager, QStringLiteral("finder"), finder);
        hosts.add(WindowHost::terminal, QStringLiteral("terminal"), terminal);
        hosts.add(WindowHost::chromium, QStringLiteral("chrome"),
                  Answer::showsTabs({{"Docs", "https://docs.example/"}}));
        WindowAutomation automation;
        const CaptureContext::Result result =
            finish(CaptureContext(hosts.map, &automation, CaptureContext::Reach::everyFolder).openContext());
        QCOMPARE(describe(result.first), candidates);
        QCOMPARE(result.second, errors);
        QCOMPARE(result.notes, notes);
        QCOMPARE(hosts.reads(), reads);
    }

    // The front-window reading keeps asking the front windows and never notes anything.
    void frontWindowsTakeNoNotes()
    {
        // In the front reach, a refusing file manager gives a permission error under its display
        // name rather than the refusal's detail. It is still read exactly once.
        Hosts hosts;
        hosts.add(WindowHost::fileManager, QStringLiteral("finder"), Answer::refuses("PCManFM"));
        WindowAutomation automation;
        const CaptureContext::Result result = finish(CaptureContext(hosts.map, &automation).openContext());
        QVERIFY(result.first.empty());
        QCOMPARE(
            result.second,
            QStringList{SessionError::permission(WindowHosts::displayName(WindowHost::fileManager)).description()});
        QVERIFY(result.notes.isEmpty());
        QCOMPARE(hosts.reads(), QStringList{"finder front"});
    }

    // With an empty host map, both candidates and errors come back empty.
    void frontWindowsWithoutHosts()
    {
        WindowAutomation automation;
        const CaptureContext::Result result = finish(CaptureContext({}, &automation).openContext());
        QVERIFY(result.first.empty());
        QVERIFY(result.second.isEmpty());
    }

    void standardizedPath_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        QTest::newRow("trailing separator") << "/a/b/"
                                            << "/a/b";
        QTest::newRow("repeated separators") << "/a//b///c"
                                             << "/a/b/c";
        QTest::newRow("leading double separator") << "//a/b"
                                                  << "/a/b";
        QTest::newRow("dot components") << "/a/./b/."
                                        << "/a/b";
        QTest::newRow("parent components") << "/a/b/../c/.."
                                           << "/a";
        // ".." at the root stays at the root instead of going above it.
        QTest::newRow("parent above the root") << "/../a"
                                               << "/a";
        QTest::newRow("only parents above the root") << "/../.."
                                                     << "/";
        QTest::newRow("parents above the root, then more") << "/../../b/../c/"
                                                           << "/c";
        QTest::newRow("root") << "/"
                              << "/";
        // Blanks inside and at the end of components are kept; only the trailing separator goes.
        QTest::newRow("spaces kept") << "/a b/ c /"
                                     << "/a b/ c ";
        // A relative path is resolved against the process's current folder, read when this row is
        // built.
        QTest::newRow("relative to the current folder") << "here/there/" << QDir::currentPath() + "/here/there";
    }
    void standardizedPath()
    {
        QFETCH(QString, path);
        QFETCH(QString, expected);
        QCOMPARE(CaptureContext::standardizedPath(path), expected);
    }
};

// Creates only a core application, so the tests need no display.
QTEST_GUILESS_MAIN(TestCapture)
#include "tst_capture.moc"
