// Times the project screens offscreen: selecting a project and showing each section with 30 and
// with 1000 items per section, one keystroke in the focus note and in the sidebar search with each
// project shown, and the sidebar search over 5,000 projects (typing "project 04", the Backspace that
// widens it from 1,000 to 5,000 matches, select-all + delete). Each keystroke is timed with the
// frame that shows it, beside a frame of the same screen with nothing changed.
// Run by hand (Release build): QT_QPA_PLATFORM=offscreen bench_ui [LIBRARY]. Prints medians in
// milliseconds. LIBRARY (e.g. the heavy one `bench_library --write` leaves) repeats the keystrokes
// over a copy of that library.
#include "library/LibraryFile.h"
#include "session/SessionController.h"
#include "store/AppStore.h"
#include "ui/main/ProjectDetailView.h"
#include "ui/main/RootView.h"
#include "ui/main/SidebarView.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <utility>

namespace {

// An odd count, so median() picks the true middle sample (index 5 of 11).
constexpr int runs = 11;

// Builds perSection items in each of the six lists. With perSection 0 (the "Empty" project) every
// list stays empty.
Project fullProject(const QString &name, int perSection, const QString &base)
{
    Project project;
    project.name = name;
    project.subtitle = QStringLiteral("%1 items in every section").arg(perSection);
    project.symbol = QStringLiteral("folder.fill");
    project.focusNote = QStringLiteral("Where I left off");
    for (int i = 0; i < perSection; ++i) {
        // Half of the folders and documents exist, so both badges are drawn.
        const QString folder = base + QStringLiteral("/folder-%1").arg(i % 2 ? i : -i);
        project.folders.push_back(
            {Uuid::fresh(), QStringLiteral("Folder %1").arg(i), folder, QStringLiteral("folder.fill")});
        // Every third link (i % 3 == 0) carries an explicit false in its last field and the rest
        // carry none. Commands alternate their bool on even i, and every fourth one also sets the
        // last optional to true.
        project.links.push_back({Uuid::fresh(), QStringLiteral("Reference page %1").arg(i),
                                 QStringLiteral("https://www.example.org/docs/page/%1?ref=shelf").arg(i), std::nullopt,
                                 QStringLiteral("safari.fill"), i % 3 == 0 ? std::optional(false) : std::nullopt});
        project.commands.push_back({Uuid::fresh(), QStringLiteral("Build step %1").arg(i),
                                    QStringLiteral("make -C build target-%1").arg(i), std::nullopt, i % 2 == 0,
                                    i % 4 == 0 ? std::optional(true) : std::nullopt});
        project.clips.push_back(
            {Uuid::fresh(), QStringLiteral("A snippet of text number %1").arg(i), 700000000.0 + i * 61.5});
        project.documents.push_back({Uuid::fresh(), QStringLiteral("Report %1.pdf").arg(i),
                                     base + QStringLiteral("/report-%1.pdf").arg(i % 2 ? i : -i), 700000000.0 + i,
                                     std::nullopt});
        project.snapshots.push_back({Uuid::fresh(),
                                     QStringLiteral("Snapshot %1").arg(i),
                                     700000000.0 + i * 3600,
                                     QStringLiteral("Manual workspace checkpoint"),
                                     {},
                                     {}});
    }
    return project;
}

// Takes the element at size/2 after sorting, the upper middle for an even count. It is used with
// 11, 33, 70 and 7 samples.
double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Lets queued work run and paints the window once, as a frame would.
void frame(QWidget *window)
{
    // Processing events first lets posted work such as layout and update requests run. grab() then
    // renders the whole widget tree into a pixmap, which is the paint being timed.
    QCoreApplication::processEvents();
    window->grab();
}

// A single measurement in milliseconds. Repeating and taking medians is left to the callers.
double time(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// "Project 00000" … "Project 04999" with a folder, a link, a command, a clip and a document each:
// "project 0" matches all of them, "project 04" a thousand.
bool writeManyProjects(const QString &path, int count)
{
    PersistedState state;
    for (int i = 0; i < count; ++i) {
        Project project;
        // Zero-pads to five digits, so 42 becomes "Project 00042". That is why "project 0" matches
        // every project below 10000 and "project 04" matches 04000 to 04999.
        project.name = QStringLiteral("Project %1").arg(i, 5, 10, QLatin1Char('0'));
        project.subtitle = QStringLiteral("Client work");
        project.symbol = QStringLiteral("folder.fill");
        // lastOpened falls as i rises, so Project 00000 is the most recently opened.
        project.lastOpened = 700000000.0 - i;
        project.folders.push_back({Uuid::fresh(), QStringLiteral("Sources"), QStringLiteral("/tmp/sources-%1").arg(i),
                                   QStringLiteral("folder.fill")});
        project.links.push_back({Uuid::fresh(), QStringLiteral("Tracker"),
                                 QStringLiteral("https://www.example.org/tracker/%1").arg(i), std::nullopt,
                                 QStringLiteral("safari.fill"), std::nullopt});
        project.commands.push_back({Uuid::fresh(), QStringLiteral("Build"), QStringLiteral("make -C build"),
                                    std::nullopt, false, std::nullopt});
        project.clips.push_back({Uuid::fresh(), QStringLiteral("A note to self"), 700000000.0 + i});
        project.documents.push_back({Uuid::fresh(), QStringLiteral("Brief.pdf"),
                                     QStringLiteral("/tmp/brief-%1.pdf").arg(i), 700000000.0 + i, std::nullopt});
        state.projects.push_back(std::move(project));
    }
    // front() needs count to be at least 1. The only caller passes 5000.
    state.selectedProjectID = state.projects.front().id;
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    // Only a write returning -1 counts as failure here.
    return file.open(QIODevice::WriteOnly) && file.write(LibraryFile::encode(state)) >= 0;
}

// The sidebar search over a large library, each edit timed with its frame.
bool benchManyProjects(const QString &path)
{
    constexpr int projectCount = 5000;
    constexpr int searchRuns = 7;
    if (!writeManyProjects(path, projectCount))
        return false;
    AppStore store(path, AppStore::Services{});
    // Stops if the store did not load every project, since the per-match figures below assume all
    // 5,000 are present.
    if (store.projects().size() != size_t(projectCount))
        return false;
    auto *session = new SessionController(&store, nullptr);
    RootView root(&store, session);
    root.resize(1280, 860);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root))
        return false;
    frame(&root);
    QLineEdit *search = root.sidebar()->searchField();
    search->setFocus();

    std::vector<double> typing, widening, clearing, filtering;
    for (int run = 0; run < searchRuns; ++run) {
        // Iterating the literal sends one character at a time, giving 10 timed keystrokes per run
        // and 70 in all.
        for (const QChar typed : QStringLiteral("project 04")) {
            typing.push_back(time([&] {
                QTest::keyClicks(search, QString(typed));
                frame(&root);
            }));
        }
        // Backspace turns "project 04" into "project 0", which matches all 5,000 projects instead
        // of 1,000.
        widening.push_back(time([&] {
            QTest::keyClick(search, Qt::Key_Backspace);
            frame(&root);
        }));
        // What the store's filtered list costs by itself at 5,000 matches.
        filtering.push_back(time([&] { (void)store.filteredProjectPointers(); }));
        // Retyping the 4 untimed brings the field back to "project 04", so the clearing below
        // always starts from the same text.
        QTest::keyClick(search, Qt::Key_4);
        frame(&root);
        // Ctrl+A selects everything and Delete removes it, leaving the field empty for the next
        // run's typing.
        clearing.push_back(time([&] {
            QTest::keyClick(search, Qt::Key_A, Qt::ControlModifier);
            QTest::keyClick(search, Qt::Key_Delete);
            frame(&root);
        }));
    }
    // The slowest keystroke is printed beside the median because a single slow keystroke is hidden
    // by the median.
    std::printf("search over %d projects: typing \"project 04\" median %.1f ms (slowest %.1f), "
                "widening Backspace median %.1f ms, select-all + delete median %.1f ms\n",
                projectCount, median(typing), *std::max_element(typing.begin(), typing.end()), median(widening),
                median(clearing));
    std::printf("filtered projects (store, \"project 0\", %d matches): median %.2f ms\n", projectCount,
                median(filtering));
    store.flush();
    return true;
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication application(argc, argv);
    QTemporaryDir dir;
    const QString base = dir.path() + QStringLiteral("/files");
    // Only odd indices from 1 to 999 are created, matching the odd items fullProject builds. Each
    // QFile temporary creates an empty file and closes it when destroyed.
    for (int i = 1; i < 1000; i += 2) {
        QDir().mkpath(base + QStringLiteral("/folder-%1").arg(i));
        QFile(base + QStringLiteral("/report-%1.pdf").arg(i)).open(QIODevice::WriteOnly);
    }

    PersistedState state;
    state.projects.push_back(fullProject(QStringLiteral("Thirty"), 30, base));
    state.projects.push_back(fullProject(QStringLiteral("Thousand"), 1000, base));
    state.projects.push_back(fullProject(QStringLiteral("Empty"), 0, base));
    // The library opens on the empty project, so the first screen holds no items.
    state.selectedProjectID = state.projects[2].id;
    const QString path = dir.path() + QStringLiteral("/Corvane/shelf.json");
    // QFile::open does not create folders, so the Corvane folder must exist before the write.
    QDir().mkpath(dir.path() + QStringLiteral("/Corvane"));
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(LibraryFile::encode(state)) < 0)
            return 1;
    }

    AppStore store(path, AppStore::Services{});
    auto *session = new SessionController(&store, nullptr);
    RootView root(&store, session);
    root.resize(1280, 860);
    root.show();
    if (!QTest::qWaitForWindowExposed(&root))
        return 1;
    frame(&root);

    // What painting the whole window costs by itself, for reading the numbers below.
    {
        std::vector<double> samples;
        for (int run = 0; run < runs; ++run)
            samples.push_back(time([&] { frame(&root); }));
        std::printf("a frame with nothing changed: median %.1f ms\n", median(samples));
    }
    std::printf("%-10s %-10s %10s %12s %12s %12s\n", "project", "section", "first ms", "median ms", "update ms",
                "paint ms");
    // Only Thirty and Thousand (indices 0 and 1) are timed. Empty is the neutral screen each run
    // starts from.
    for (size_t p = 0; p < 2; ++p) {
        const Project &project = state.projects[p];
        for (const ProjectSection section : Sections::allCases()) {
            std::vector<double> samples, updates, paints;
            double first = 0;
            // Each run goes back to Empty's overview, then chooses the section while Empty is
            // still selected. The timed step then switches project straight onto that section.
            for (int run = 0; run < runs; ++run) {
                store.setSelectedSection(ProjectSection::overview);
                store.setSelectedProjectID(state.projects[2].id);
                frame(&root);
                // Selecting the project with the section already chosen, then one frame.
                store.setSelectedSection(section);
                frame(&root);
                // The same, in two parts: the views following the store, then painting.
                double update = 0;
                // Nested timers split one measurement. update covers the store change plus event
                // processing, and ms also includes the grab, so paint is ms minus update.
                const double ms = time([&] {
                    update = time([&] {
                        store.setSelectedProjectID(project.id);
                        QCoreApplication::processEvents();
                    });
                    root.grab();
                });
                // The first run is kept apart from the median so its cost stays visible.
                if (run == 0)
                    first = ms;
                samples.push_back(ms);
                updates.push_back(update);
                paints.push_back(ms - update);
            }
            std::printf("%-10s %-10s %10.1f %12.1f %12.1f %12.1f\n", qPrintable(project.name),
                        qPrintable(Sections::rawValue(section)), first, median(samples), median(updates),
                        median(paints));
        }
    }

    // One keystroke in the focus note of the big project, and one in the search, painted; each
    // beside what a frame of that screen costs with nothing changed.
    const auto typing = [](RootView &shown, const char *library) {
        {
            std::vector<double> samples;
            for (int run = 0; run < runs; ++run)
                samples.push_back(time([&] { frame(&shown); }));
            std::printf("a frame of this overview with nothing changed %s median %.1f ms\n", library, median(samples));
        }
        // Fields are found by their placeholder text, and the last match wins. A field whose
        // placeholder changes is simply reported as not found.
        QLineEdit *focusNote = nullptr;
        for (QLineEdit *field : shown.detail()->findChildren<QLineEdit *>()) {
            if (field->placeholderText() == QStringLiteral("What are you focused on?"))
                focusNote = field;
        }
        QLineEdit *search = nullptr;
        for (QLineEdit *field : shown.sidebar()->findChildren<QLineEdit *>()) {
            if (field->placeholderText() == QStringLiteral("Find a project"))
                search = field;
        }
        // Pairs each field with its label, so a missing field skips only its own timing.
        for (const auto &[field, name] : {std::pair{focusNote, "focus note"}, std::pair{search, "search"}}) {
            if (!field) {
                std::printf("%s: field not found\n", name);
                continue;
            }
            field->setFocus();
            std::vector<double> samples;
            // 33 keystrokes per field. Every fourth (runs 3, 7, …) is Backspace, so each cycle of
            // four adds two letters: 8 cycles plus one A leave 17 more characters.
            for (int run = 0; run < 3 * runs; ++run) {
                const Qt::Key key = run % 4 == 3 ? Qt::Key_Backspace : Qt::Key_A;
                samples.push_back(time([&] {
                    QTest::keyClick(field, key);
                    frame(&shown);
                }));
            }
            std::printf("keystroke %-12s %s median %.1f ms\n", name, library, median(samples));
        }
    };
    // Each call first selects that project's overview and paints it, so the field lookup sees that
    // project's widgets.
    for (const size_t p : {size_t(0), size_t(1)}) {
        store.setSelectedProjectID(state.projects[p].id);
        store.setSelectedSection(ProjectSection::overview);
        frame(&root);
        typing(root, p == 0 ? "(30 items)" : "(1000 items)");
    }

    // Uses its own folder under the temporary directory, so the 5,000-project library does not
    // overwrite the first one.
    if (!benchManyProjects(dir.path() + QStringLiteral("/many/Corvane/shelf.json")))
        return 1;

    if (argc > 1) {
        const QString heavyPath = dir.path() + QStringLiteral("/heavy/Corvane/shelf.json");
        QDir().mkpath(QFileInfo(heavyPath).absolutePath());
        // The destination is inside a fresh temporary folder, so QFile::copy, which does not
        // overwrite, has nothing in its way.
        if (!QFile::copy(QString::fromLocal8Bit(argv[1]), heavyPath))
            return 1;
        AppStore heavy(heavyPath, AppStore::Services{});
        // An empty library ends the run, since front() below needs at least one project.
        if (heavy.projects().empty())
            return 1;
        auto *heavySession = new SessionController(&heavy, nullptr);
        RootView heavyRoot(&heavy, heavySession);
        heavyRoot.resize(1280, 860);
        heavyRoot.show();
        if (!QTest::qWaitForWindowExposed(&heavyRoot))
            return 1;
        heavy.setSelectedProjectID(heavy.projects().front().id);
        heavy.setSelectedSection(ProjectSection::overview);
        frame(&heavyRoot);
        typing(heavyRoot, "(given library)");
        heavy.flush();
    }
    store.flush();
    return 0;
}
