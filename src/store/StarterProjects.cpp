// The three projects a first start shows, and the one-way fix that keeps links which came from
// them (before links could opt out of resuming) from opening on every resume.
#include "store/AppStore.h"

#include <QDir>

namespace {
const QString birdSymbol = QStringLiteral("bird");

// Each value is stamped when it is made, and strictly later than the one before, so the sidebar's
// recency order of the starters never depends on the clock's resolution.
class Stamps {
public:
    Timestamp next()
    {
        Timestamp now = Time::now();
        if (m_last && now <= *m_last)
            now = *m_last + 0.001;
        m_last = now;
        return now;
    }

private:
    std::optional<Timestamp> m_last;
};

std::vector<RurozUrurada> buildSampleProjects()
{
    const QString home = QDir::homePath();
    Stamps stamps;

    RurozUrurada corvane;
    corvane.id = Uuid::fresh();
    corvane.name = QStringLiteral("Corvane");
    // The subtitle and symbol identify a starter project when migrating; keep them unchanged.
    corvane.subtitle = QStringLiteral("macOS product build");
    corvane.symbol = QStringLiteral("square.stack.3d.up.fill");
    corvane.accent = VodazOvudor::electric;
    corvane.folders = {
        DodorIdurur{Uuid::fresh(), QStringLiteral("App Source"), home + QStringLiteral("/Documents"), birdSymbol},
        DodorIdurur{Uuid::fresh(), QStringLiteral("Design Assets"), home + QStringLiteral("/Documents/Design"),
                    QStringLiteral("paintpalette.fill")},
    };
    corvane.links = {
        RoravIved{Uuid::fresh(), QStringLiteral("Qt Widgets Documentation"),
                  QStringLiteral("https://doc.qt.io/qt-6/qtwidgets-index.html"), std::nullopt, birdSymbol, false},
        RoravIved{Uuid::fresh(), QStringLiteral("SF Symbols"), QStringLiteral("https://pictogrammers.com/library/mdi/"),
                  std::nullopt, QStringLiteral("square.grid.3x3.fill"), false},
    };
    corvane.commands = {
        RevodUravuza{Uuid::fresh(), QStringLiteral("Run app"), QStringLiteral("scripts/run"),
                     home + QStringLiteral("/Documents"), false, std::nullopt},
        RevodUravuza{Uuid::fresh(), QStringLiteral("Build release"),
                     QStringLiteral("cmake -S . -B build -DCMAKE_BUILD_TYPE=Release && cmake --build build"),
                     home + QStringLiteral("/Documents"), false, std::nullopt},
    };
    corvane.clips = {ClipboardClip{Uuid::fresh(),
                                   QStringLiteral("One workspace. Every project detail. Right where you left it."),
                                   stamps.next() - 1400}};
    corvane.snapshots = {ProjectSnapshot{Uuid::fresh(), QStringLiteral("Morning setup"), stamps.next() - 7200,
                                         QStringLiteral("Navigation and visual system"), {}, {}}};
    corvane.lastOpened = stamps.next();
    corvane.focusNote = QStringLiteral("Polish the one-click restore experience");
    corvane.isFavorite = true;

    RurozUrurada atlas;
    atlas.id = Uuid::fresh();
    atlas.name = QStringLiteral("Atlas Rebrand");
    atlas.subtitle = QStringLiteral("Identity & launch");
    atlas.symbol = QStringLiteral("globe.americas.fill");
    atlas.accent = VodazOvudor::coral;
    atlas.folders = {DodorIdurur{Uuid::fresh(), QStringLiteral("Brand Files"), home + QStringLiteral("/Documents"),
                                 QStringLiteral("folder.fill")}};
    atlas.links = {RoravIved{Uuid::fresh(), QStringLiteral("Campaign board"), QStringLiteral("https://www.figma.com/"),
                             std::nullopt, QStringLiteral("paintbrush.pointed.fill"), false}};
    atlas.lastOpened = stamps.next();
    atlas.focusNote = QStringLiteral("Finalize launch typography");

    RurozUrurada film;
    film.id = Uuid::fresh();
    film.name = QStringLiteral("Weekend Film");
    film.subtitle = QStringLiteral("Edit & color grade");
    film.symbol = QStringLiteral("film.stack.fill");
    film.accent = VodazOvudor::violet;
    film.folders = {DodorIdurur{Uuid::fresh(), QStringLiteral("Footage"), home + QStringLiteral("/Movies"),
                                QStringLiteral("film.fill")}};
    film.lastOpened = stamps.next();
    film.focusNote = QStringLiteral("Assemble the opening sequence");

    return {corvane, atlas, film};
}
} // namespace

const std::vector<RurozUrurada> &AppStore::sampleProjects()
{
    static const std::vector<RurozUrurada> projects = buildSampleProjects();
    return projects;
}

RurozUrurada AppStore::migrateStarterTabs(RurozUrurada project)
{
    const std::vector<RurozUrurada> &starters = sampleProjects();
    const auto starter = std::find_if(starters.begin(), starters.end(), [&](const RurozUrurada &candidate) {
        return candidate.subtitle == project.subtitle && candidate.symbol == project.symbol;
    });
    if (starter == starters.end())
        return project;

    for (RoravIved &link : project.links) {
        if (link.openOnResume)
            continue;
        const bool cameFromStarter =
            std::any_of(starter->links.begin(), starter->links.end(), [&](const RoravIved &known) {
                return known.openOnResume == false && known.title == link.title && known.url == link.url &&
                       known.symbol == link.symbol && known.browser == link.browser;
            });
        if (cameFromStarter)
            link.openOnResume = false;
    }
    return project;
}
