// Times the library file with a heavy shelf: loading it, a save that finds nothing to write
// and a save that writes. Run by hand (Release build); prints medians in milliseconds.
#include "base/Errors.h"
#include "library/LibraryFile.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr int runs = 9;

Project heavyProject(int index)
{
    const QString base = QStringLiteral("/home/user/projects/project-%1").arg(index);
    Project project;
    project.name = QStringLiteral("Project %1").arg(index);
    project.subtitle = QStringLiteral("A project with a full shelf");
    project.symbol = QStringLiteral("folder.fill");
    project.accent = AccentColors::allCases().at(index % 6);
    project.focusNote = QStringLiteral("Where I left off in project %1.").arg(index);
    for (int i = 0; i < 30; ++i) {
        project.links.push_back({Uuid::fresh(), QStringLiteral("Page %1").arg(i),
                                 QStringLiteral("https://example.org/%1/page/%2?ref=shelf").arg(index).arg(i),
                                 QStringLiteral("Google Chrome"), QStringLiteral("globe"),
                                 i % 3 == 0 ? std::optional(false) : std::nullopt});
        project.folders.push_back({Uuid::fresh(), QStringLiteral("Folder %1").arg(i),
                                   base + QStringLiteral("/folder-%1").arg(i), QStringLiteral("folder.fill")});
    }
    for (int i = 0; i < 20; ++i)
        project.clips.push_back({Uuid::fresh(),
                                 QStringLiteral("clipboard text number %1 of project %2").arg(i).arg(index),
                                 700000000.0 + i * 61.5});

    Continuity continuity;
    continuity.learning = true;
    for (int i = 0; i < 30; ++i) {
        continuity.suggestions.push_back({Suggestion::Kind::tab,
                                          QStringLiteral("https://example.net/%1/suggested/%2").arg(index).arg(i),
                                          QStringLiteral("Suggested %1").arg(i), QStringLiteral("Safari"),
                                          QStringLiteral("Open while this project was active")});
    }
    for (int i = 0; i < 1000; ++i)
        continuity.sightings.emplace(QStringLiteral("%1").arg(qHash(index * 100000 + i), 64, 16, QLatin1Char('0')),
                                     700000000.0 + i * 13.25);
    project.continuity = continuity;

    std::vector<DocumentVisit> history;
    for (int v = 0; v < 120; ++v) {
        DocumentVisit visit{Uuid::fresh(), 710000000.0 + v * 45.0, DocumentVisit::Source::windows, {}};
        for (int d = 0; d < 32; ++d)
            visit.documents.push_back(
                {QStringLiteral("document-%1.pdf").arg(d), base + QStringLiteral("/docs/document-%1.pdf").arg(d)});
        history.push_back(visit);
    }
    project.documentHistory = history;
    return project;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

double timeRuns(const std::function<void(int)> &body)
{
    std::vector<double> samples;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        body(run);
        samples.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    return median(samples);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid())
        return 1;
    const QString path = dir.path() + QStringLiteral("/Corvane/shelf.json");

    PersistedState state;
    for (int i = 0; i < 100; ++i)
        state.projects.push_back(heavyProject(i));
    state.selectedProjectID = state.projects.front().id;

    try {
        {
            // Only one open library at a time: it holds the lock while open.
            LibraryFile writer(path);
            writer.load();
            writer.save(state);
        }
        const QByteArray bytes = LibraryFile::encode(state);
        std::printf("library file: %lld bytes (%.1f MB)\n", qint64(QFileInfo(path).size()), bytes.size() / 1e6);

        const double encode = timeRuns([&](int) { (void)LibraryFile::encode(state); });
        const double decode = timeRuns([&](int) { (void)LibraryFile::decode(bytes); });
        const double load = timeRuns([&](int) {
            LibraryFile library(path);
            (void)library.load();
        });

        LibraryFile library(path);
        library.load();
        const double unchanged = timeRuns([&](int) { library.save(state); });
        PersistedState changing = state;
        const double changed = timeRuns([&](int run) {
            changing.projects.front().focusNote = QStringLiteral("edit %1").arg(run);
            library.save(changing);
        });

        std::printf("median of %d runs, milliseconds:\n", runs);
        std::printf("  encode          %8.1f\n", encode);
        std::printf("  decode          %8.1f\n", decode);
        std::printf("  load            %8.1f\n", load);
        std::printf("  unchanged save  %8.1f\n", unchanged);
        std::printf("  changed save    %8.1f\n", changed);
    } catch (const UserFacingError &error) {
        std::fprintf(stderr, "failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
