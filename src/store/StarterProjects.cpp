// The three projects a first start shows, and the one-way fix that keeps links which came from
// them (before links could opt out of resuming) from opening on every resume.
#include "store/StarterProjects.h"
#include "BundleInfo.h"

#include "store/UniqueIds.h"

#include <QDir>

namespace {
// Shared by the first starter's first folder and first link, so both draw the same symbol.
const QString birdSymbol = QStringLiteral("bird");

// Each value is stamped when it is made, and strictly later than the one before, so the sidebar's
// recency order of the starters never depends on the clock's resolution.
class Stamps {
public:
    // Reads the clock, and if the result is not later than the last stamp, returns the last stamp
    // plus 0.001 instead. For example, three calls within one clock tick at t give t, t+0.001 and
    // t+0.002.
    Timestamp next()
    {
        Timestamp now = Time::now();
        if (m_last && now <= *m_last)
            now = *m_last + 0.001;
        m_last = now;
        return now;
    }

private:
    // Empty until the first call, so the first stamp is the clock as read.
    std::optional<Timestamp> m_last;
};

// The first starter's subtitle in libraries written by earlier builds: a stored migration key,
// never shown for a new project.
const QString legacySubtitle = QStringLiteral("macOS product build");

// The symbol must match exactly. The subtitle must either match, or the stored project carries
// legacySubtitle and the candidate is the starter with the current first-starter subtitle. This
// lets libraries from earlier builds still find their starter.
bool sameStarter(const Project &starter, const Project &project)
{
    if (starter.symbol != project.symbol)
        return false;
    return starter.subtitle == project.subtitle ||
           (project.subtitle == legacySubtitle && starter.subtitle == QLatin1String("Linux desktop build"));
}

// Each run makes fresh ids for every project and item. `samples` calls this only once, so ids stay
// fixed for the rest of the run.
std::vector<Project> buildSampleProjects()
{
    const QString home = QDir::homePath();
    // One stamper for all three projects, so stamps rise in call order: clip, snapshot, then each
    // project's lastOpened. The third project therefore gets the latest lastOpened.
    Stamps stamps;

    Project corvane;
    corvane.id = Uuid::fresh();
    corvane.name = BundleInfo::productName();
    // The subtitle and symbol identify a starter project when migrating; keep them unchanged
    // (libraries written before also carry legacySubtitle).
    corvane.subtitle = QStringLiteral("Linux desktop build");
    corvane.symbol = QStringLiteral("square.stack.3d.up.fill");
    corvane.accent = AccentColor::electric;
    corvane.folders = {
        FolderItem{Uuid::fresh(), QStringLiteral("App Source"), home + QStringLiteral("/Documents"), birdSymbol},
        FolderItem{Uuid::fresh(), QStringLiteral("Design Assets"), home + QStringLiteral("/Documents/Design"),
                   QStringLiteral("paintpalette.fill")},
    };
    corvane.links = {
        LinkItem{Uuid::fresh(), QStringLiteral("Qt Widgets Documentation"),
                 QStringLiteral("https://doc.qt.io/qt-6/qtwidgets-index.html"), std::nullopt, birdSymbol, false},
        LinkItem{Uuid::fresh(), QStringLiteral("SF Symbols"), QStringLiteral("https://pictogrammers.com/library/mdi/"),
                 std::nullopt, QStringLiteral("square.grid.3x3.fill"), false},
    };
    corvane.commands = {
        CommandItem{Uuid::fresh(), QStringLiteral("Run app"), QStringLiteral("scripts/run"),
                    home + QStringLiteral("/Documents"), false, std::nullopt},
        CommandItem{Uuid::fresh(), QStringLiteral("Build release"),
                    QStringLiteral("cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build"),
                    home + QStringLiteral("/Documents"), false, std::nullopt},
    };
    // The clip's time is set a fixed amount before its stamp, so it reads as older than the
    // project's last opening.
    corvane.clips = {ClipboardClip{Uuid::fresh(),
                                   QStringLiteral("One workspace. Every project detail. Right where you left it."),
                                   stamps.next() - 1400}};
    // Like the clip, the snapshot is dated a fixed amount before its own stamp.
    corvane.snapshots = {ProjectSnapshot{Uuid::fresh(),
                                         QStringLiteral("Morning setup"),
                                         stamps.next() - 7200,
                                         QStringLiteral("Navigation and visual system"),
                                         {},
                                         {}}};
    corvane.lastOpened = stamps.next();
    corvane.focusNote = QStringLiteral("Polish the one-click restore experience");
    corvane.isFavorite = true;

    Project atlas;
    atlas.id = Uuid::fresh();
    atlas.name = QStringLiteral("Atlas Rebrand");
    atlas.subtitle = QStringLiteral("Identity & launch");
    atlas.symbol = QStringLiteral("globe.americas.fill");
    atlas.accent = AccentColor::coral;
    atlas.folders = {FolderItem{Uuid::fresh(), QStringLiteral("Brand Files"), home + QStringLiteral("/Documents"),
                                QStringLiteral("folder.fill")}};
    atlas.links = {LinkItem{Uuid::fresh(), QStringLiteral("Campaign board"), QStringLiteral("https://www.figma.com/"),
                            std::nullopt, QStringLiteral("paintbrush.pointed.fill"), false}};
    atlas.lastOpened = stamps.next();
    atlas.focusNote = QStringLiteral("Finalize launch typography");

    Project film;
    film.id = Uuid::fresh();
    film.name = QStringLiteral("Weekend Film");
    film.subtitle = QStringLiteral("Edit & color grade");
    film.symbol = QStringLiteral("film.stack.fill");
    film.accent = AccentColor::violet;
    film.folders = {FolderItem{Uuid::fresh(), QStringLiteral("Footage"), home + QStringLiteral("/Movies"),
                               QStringLiteral("film.fill")}};
    film.lastOpened = stamps.next();
    film.focusNote = QStringLiteral("Assemble the opening sequence");

    // Returned in this order; `migrateTabs` searches this list for the first starter that matches.
    return {corvane, atlas, film};
}
} // namespace

const std::vector<Project> &StarterProjects::samples()
{
    // A function-local static is built on the first call only, and C++ runs that initialisation
    // once even if first calls race.
    static const std::vector<Project> projects = buildSampleProjects();
    return projects;
}

Project StarterProjects::migrateTabs(Project project)
{
    const std::vector<Project> &starters = samples();
    const auto starter = std::find_if(starters.begin(), starters.end(),
                                      [&](const Project &candidate) { return sameStarter(candidate, project); });
    // A project that matches no starter is returned exactly as given.
    if (starter == starters.end())
        return project;

    for (LinkItem &link : project.links) {
        if (link.openOnResume)
            continue;
        // A link counts as from the starter only when its title, URL, symbol and browser all equal
        // those of a starter link that does not open on resume.
        const bool cameFromStarter =
            std::any_of(starter->links.begin(), starter->links.end(), [&](const LinkItem &known) {
                return known.openOnResume == false && known.title == link.title && known.url == link.url &&
                       known.symbol == link.symbol && known.browser == link.browser;
            });
        if (cameFromStarter)
            link.openOnResume = false;
    }
    // The project is taken and returned by value, so the caller decides whether to store the
    // result.
    return project;
}
