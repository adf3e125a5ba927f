// Times the history search over a heavy library (100 projects x 120 visits x 32 documents) and one
// pass of the open-documents observer over 50 programs holding files open plus a large recent-files
// list. Run by hand (Release build); prints medians in milliseconds.
#include "history/HistoryIndex.h"
#include "history/HistoryQuery.h"
#include "platform/linux/OpenDocumentObserver.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QUrl>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <functional>
#include <sys/wait.h>
#include <unistd.h>

namespace {

constexpr int runs = 15;

// Sorts a copy and takes the element at size/2: with 15 runs that is the 8th fastest.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Everything inside work is timed on each of the 15 runs, so the build figure includes destroying
// the index its lambda makes.
double time(const std::function<void()> &work)
{
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer clock;
        clock.start();
        work();
        samples.push_back(clock.nsecsElapsed() / 1e6);
    }
    return median(samples);
}

// 100 projects × 120 visits × 32 documents = 384,000 references. Visit v of project p is stamped
// 780000000 − 7p − 3600v; a quarter of the names (d % 4 == 0) start with pricing, the rest with
// offer, e.g. p 7, v 1, d 4 gives pricing-7-5.key.
std::vector<Project> heavyLibrary()
{
    static const QStringList kinds{"pdf", "xlsx", "docx", "ods", "txt", "key", "png", "md"};
    std::vector<Project> projects;
    for (int p = 0; p < 100; ++p) {
        Project project;
        project.name = QStringLiteral("Project %1").arg(p);
        const QString base = QStringLiteral("/home/user/projects/project-%1").arg(p);
        std::vector<DocumentVisit> history;
        for (int v = 0; v < 120; ++v) {
            DocumentVisit visit{Uuid::fresh(), 780000000.0 - p * 7.0 - v * 3600.0, DocumentVisit::Source::windows, {}};
            for (int d = 0; d < 32; ++d) {
                const QString name = QStringLiteral("%1-%2-%3.%4")
                                         .arg(d % 4 == 0 ? QStringLiteral("pricing") : QStringLiteral("offer"))
                                         .arg(p)
                                         .arg((v + d) % 40)
                                         .arg(kinds[(v + d) % kinds.size()]);
                visit.documents.push_back({name, base + QStringLiteral("/docs/") + name});
            }
            history.push_back(std::move(visit));
        }
        project.documentHistory = std::move(history);
        projects.push_back(std::move(project));
    }
    return projects;
}

void searchBenchmark()
{
    const std::vector<Project> projects = heavyLibrary();
    // now equals the stamp of project 0's first visit, so every visit is at or before it.
    const Timestamp now = 780000000.0;
    const QTimeZone zone = QTimeZone::systemTimeZone();
    std::printf("history: 100 projects x 120 visits x 32 documents = 384000 references\n");
    const double build = time([&] { HistoryIndex index(projects); });
    // A second index, built outside the timing, serves every keystroke query.
    const HistoryIndex index(projects);
    std::printf("median of %d runs, milliseconds:\n", runs);
    std::printf("  index build (once per history change)       %8.2f\n", build);
    // The empty question is printed as (empty); %-14.14s cuts longer labels to 14 characters.
    for (const char *question : {"", "pdf with pricing", "The PDF I had open with the pricing spreadsheet last Tuesday",
                                 "offer 7 yesterday", "nothing matches this"}) {
        const QString text = QString::fromUtf8(question);
        // Each keystroke times parsing the text and an indexed search for the first 100 results
        // together.
        const double keystroke = time([&] {
            const HistoryQuery query = HistoryQuery::parse(text, now, zone);
            const auto results = index.search(query, 100);
            (void)results;
        });
        std::printf("  keystroke, indexed, first 100  %-14.14s %8.2f\n", question[0] ? question : "(empty)", keystroke);
    }
    // No index: parse, then results over every project, collecting every match.
    const double plain = time([&] {
        const auto results = HistoryQuery::parse(QStringLiteral("pdf with pricing"), now, zone).results(projects);
        (void)results;
    });
    std::printf("  plain search, every match (pdf with pricing) %8.2f\n", plain);
}

void observerBenchmark()
{
    // 200 empty files, odd numbers ending .pdf, even .ods; the QFile temporary closes each as soon
    // as it is created.
    QTemporaryDir dir;
    std::vector<QByteArray> files;
    for (int i = 0; i < 200; ++i) {
        const QString name = dir.path() + QStringLiteral("/document-%1.%2").arg(i).arg(i % 2 ? "pdf" : "ods");
        QFile(name).open(QIODevice::WriteOnly);
        files.push_back(QFile::encodeName(name));
    }
    // 50 programs, each holding 4 documents open.
    std::vector<pid_t> children;
    std::vector<qint64> pids;
    // Each child p opens files 4p to 4p+3, keeps them open and waits in pause() until killed;
    // _exit skips the exit handlers it inherited from the parent. children and pids hold the same
    // ids, pid_t for kill and waitpid, qint64 for the observer.
    for (int p = 0; p < 50; ++p) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (int f = 0; f < 4; ++f)
                ::open(files[size_t(p * 4 + f)].constData(), O_RDONLY);
            ::pause();
            ::_exit(0);
        }
        children.push_back(pid);
        pids.push_back(pid);
    }
    ::usleep(200 * 1000);
    // A recent-files list of 2000 entries.
    QString xbel = QStringLiteral("<?xml version=\"1.0\"?>\n<xbel version=\"1.0\">\n");
    // i % 200 cycles over the 200 files, so each appears ten times in the 2,000 entries.
    for (int i = 0; i < 2000; ++i)
        xbel += QStringLiteral("<bookmark href=\"%1\" added=\"2026-01-01T10:00:00Z\" modified=\"2030-01-01T10:00:00Z\" "
                               "visited=\"2026-01-01T10:00:00Z\"/>\n")
                    .arg(QUrl::fromLocalFile(QString::fromLocal8Bit(files[size_t(i % 200)])).toString());
    xbel += QStringLiteral("</xbel>\n");
    const QString recent = dir.path() + QStringLiteral("/recently-used.xbel");
    QFile out(recent);
    out.open(QIODevice::WriteOnly);
    out.write(xbel.toUtf8());
    out.close();

    QStringList found;
    // found keeps the last run's result, whose size the heading prints.
    const double processes = time([&] { found = LinuxOpenDocumentObserver::documentsOfProcesses(pids); });
    const double list =
        time([&] { LinuxOpenDocumentObserver::recentDocuments(recent, QDateTime::currentDateTimeUtc().addYears(-1)); });
    std::printf("observer: 50 programs x 4 open documents (%lld found), recent list of 2000 entries\n",
                qint64(found.size()));
    std::printf("  open documents of 50 programs                %8.2f\n", processes);
    std::printf("  recent-files list                            %8.2f\n", list);
    // The sum of the two medians, not a median of timed passes.
    std::printf("  one pass (both)                              %8.2f\n", processes + list);
    // SIGKILL ends each child's pause and waitpid reaps it.
    for (const pid_t pid : children) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

} // namespace

// Search first, then the observer, each printing its own block.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    searchBenchmark();
    observerBenchmark();
    return 0;
}
