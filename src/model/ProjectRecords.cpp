/*
 * Gives the AccentColor and ProjectSection enums their stored names, display titles, symbol names
 * and colours through exhaustive switches. Names are looked back up by scanning allCases. The
 * qHash overloads combine every field of each record with qHashMulti, using optionalTag for
 * optional booleans and the container overloads from Hashing.h for nested lists. The file also
 * sorts a document into a reader kind by its file extension, and marks a project's continuity
 * windows that show one of its documents.
 */
#include "model/ProjectRecords.h"

#include <algorithm>

#include <QMimeDatabase>

// fromRawValue tries the cases in this order, so a case left out of this list could never be
// parsed back.
QList<AccentColor> AccentColors::allCases()
{
    return {AccentColor::electric, AccentColor::coral, AccentColor::mint,
            AccentColor::violet,   AccentColor::amber, AccentColor::sky};
}

QString AccentColors::rawValue(AccentColor accent)
{
    // Every enumerator returns from the switch, so control reaches Q_UNREACHABLE only for a value
    // outside the enum.
    switch (accent) {
    case AccentColor::electric:
        return QStringLiteral("electric");
    case AccentColor::coral:
        return QStringLiteral("coral");
    case AccentColor::mint:
        return QStringLiteral("mint");
    case AccentColor::violet:
        return QStringLiteral("violet");
    case AccentColor::amber:
        return QStringLiteral("amber");
    case AccentColor::sky:
        return QStringLiteral("sky");
    }
    Q_UNREACHABLE();
    return QString();
}

// A linear scan that compares each case's name. Matching is exact and case-sensitive, so "Coral"
// gives nullopt.
std::optional<AccentColor> AccentColors::fromRawValue(const QString &raw)
{
    for (AccentColor accent : allCases()) {
        if (rawValue(accent) == raw)
            return accent;
    }
    return std::nullopt;
}

AccentColors::Rgb AccentColors::color(AccentColor accent)
{
    // Each colour is three doubles, and every component shown lies between 0 and 1.
    switch (accent) {
    case AccentColor::electric:
        return {0.39, 0.52, 1.0};
    case AccentColor::coral:
        return {1.0, 0.38, 0.43};
    case AccentColor::mint:
        return {0.18, 0.82, 0.64};
    case AccentColor::violet:
        return {0.69, 0.43, 1.0};
    case AccentColor::amber:
        return {1.0, 0.65, 0.2};
    case AccentColor::sky:
        return {0.2, 0.7, 1.0};
    }
    Q_UNREACHABLE();
    return {};
}

QList<ProjectSection> Sections::allCases()
{
    // This is also the order in which fromRawValue tries the cases.
    return {ProjectSection::overview,  ProjectSection::folders,   ProjectSection::tabs,     ProjectSection::commands,
            ProjectSection::clipboard, ProjectSection::documents, ProjectSection::snapshots};
}

QString Sections::rawValue(ProjectSection section)
{
    switch (section) {
    case ProjectSection::overview:
        return QStringLiteral("overview");
    case ProjectSection::folders:
        return QStringLiteral("folders");
    case ProjectSection::tabs:
        return QStringLiteral("tabs");
    case ProjectSection::commands:
        return QStringLiteral("commands");
    case ProjectSection::clipboard:
        return QStringLiteral("clipboard");
    case ProjectSection::documents:
        return QStringLiteral("documents");
    case ProjectSection::snapshots:
        return QStringLiteral("snapshots");
    }
    Q_UNREACHABLE();
    return QString();
}

std::optional<ProjectSection> Sections::fromRawValue(const QString &raw)
{
    for (ProjectSection section : allCases()) {
        if (rawValue(section) == raw)
            return section;
    }
    return std::nullopt;
}

// Display titles can differ from the raw names; tabs is shown as "Browser Tabs".
QString Sections::title(ProjectSection section)
{
    switch (section) {
    case ProjectSection::overview:
        return QStringLiteral("Overview");
    case ProjectSection::folders:
        return QStringLiteral("Folders");
    case ProjectSection::tabs:
        return QStringLiteral("Browser Tabs");
    case ProjectSection::commands:
        return QStringLiteral("Commands");
    case ProjectSection::clipboard:
        return QStringLiteral("Clipboard");
    case ProjectSection::documents:
        return QStringLiteral("Documents");
    case ProjectSection::snapshots:
        return QStringLiteral("Snapshots");
    }
    Q_UNREACHABLE();
    return QString();
}

QString Sections::symbol(ProjectSection section)
{
    switch (section) {
    case ProjectSection::overview:
        return QStringLiteral("square.grid.2x2.fill");
    case ProjectSection::folders:
        return QStringLiteral("folder.fill");
    case ProjectSection::tabs:
        return QStringLiteral("safari.fill");
    case ProjectSection::commands:
        return QStringLiteral("terminal.fill");
    case ProjectSection::clipboard:
        return QStringLiteral("doc.on.clipboard.fill");
    case ProjectSection::documents:
        return QStringLiteral("doc.text.fill");
    case ProjectSection::snapshots:
        return QStringLiteral("clock.arrow.trianglehead.counterclockwise.rotate.90");
    }
    Q_UNREACHABLE();
    return QString();
}

size_t qHash(const FolderItem &v, size_t seed)
{
    // Each record's hash chains all of its fields from seed through qHashMulti, so records that
    // are equal in every field hash alike.
    return qHashMulti(seed, v.id, v.name, v.path, v.symbol);
}

size_t qHash(const LinkItem &v, size_t seed)
{
    // optionalTag hashes an unset, false or true optional as 0, 1 or 2.
    return qHashMulti(seed, v.id, v.title, v.url, v.browser, v.symbol, optionalTag(v.openOnResume));
}

size_t qHash(const CommandItem &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.title, v.command, v.workingDirectory, v.runOnRestore, optionalTag(v.managedJob),
                      optionalTag(v.suspendOnPause));
}

size_t qHash(const ClipboardClip &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.text, v.capturedAt);
}

size_t qHash(const DocumentItem &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.name, v.path, v.lastOpened, v.spot);
}

size_t qHash(const ProjectSnapshot &v, size_t seed)
{
    return qHashMulti(seed, v.id, v.name, v.createdAt, v.note, v.linkIDs, v.folderIDs);
}

size_t qHash(const Project &v, size_t seed)
{
    // The hash is built in two qHashMulti calls that chain the seed. int(v.accent) hashes the enum
    // as its number, and the vectors go through qHashRange.
    seed = qHashMulti(seed, v.id, v.name, v.subtitle, v.symbol, int(v.accent), v.folders, v.links, v.commands);
    return qHashMulti(seed, v.clips, v.documents, v.snapshots, v.lastOpened, v.focusNote, v.isFavorite, v.continuity,
                      v.documentHistory);
}

size_t qHash(const AppSettings &v, size_t seed)
{
    return qHashMulti(seed, v.launchAtLogin, v.showInTray, optionalTag(v.clipboardCaptureOptIn),
                      v.confirmBeforeRunningCommands, optionalTag(v.documentHistoryEnabled),
                      optionalTag(v.observeDocumentWindows), v.restoreDocuments, v.restoreLinks, v.restoreFolders);
}

ReaderKind DocumentItem::readerKind() const
{
    // The database is built once and shared by all calls. Matching by extension only means the
    // file is neither opened nor required to exist.
    static const QMimeDatabase database;
    const QMimeType type = database.mimeTypeForFile(path, QMimeDatabase::MatchExtension);
    // inherits also accepts MIME types derived from PDF.
    if (type.inherits(QStringLiteral("application/pdf")))
        return ReaderKind::pdf;
    const QString name = type.name();
    // Any audio or video type counts as media, e.g. a path ending in .mp3; everything else is
    // none.
    if (name.startsWith(QLatin1String("audio/")) || name.startsWith(QLatin1String("video/")))
        return ReaderKind::media;
    return ReaderKind::none;
}

void markDocumentWindows(Project &project)
{
    // Without continuity or documents there is nothing to match.
    if (!project.continuity || project.documents.empty())
        return;
    for (ManagedWindow &window : project.continuity->windows) {
        // Only file-manager windows can change: one whose resource equals a document's id is
        // retagged as viewer, and all others keep their host. Running this a second time changes
        // nothing more.
        if (window.host != WindowHost::fileManager)
            continue;
        if (std::any_of(project.documents.begin(), project.documents.end(),
                        [&](const DocumentItem &document) { return document.id == window.resource; }))
            window.host = WindowHost::viewer;
    }
}
