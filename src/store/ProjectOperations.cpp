// Creating, copying, removing and marking projects; taking the clipboard, open tabs and open
// folders into the selected project; snapshots; the recovery copy.
#include "BundleInfo.h"
#include "capture/CaptureDraft.h"
#include "store/AppStore.h"

#include "base/Errors.h"
#include "base/Logging.h"
#include "base/PathNames.h"
#include "ports/CaptureSources.h"
#include "ports/Pasteboard.h"
#include "ports/UserPrompts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace {
constexpr size_t maximumClips = 20;

// Absolute, with "." and ".." components and duplicate or trailing separators dropped.
// Symbolic links are left alone here; see sameFile below.
QString normalised(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A symbolic link to the library is the library: the atomic writer follows the link and would
// replace the library's contents behind its back.
bool sameFile(const QString &chosen, const QString &target)
{
    if (normalised(chosen) == normalised(target))
        return true;
    const QString chosenReal = QFileInfo(chosen).canonicalFilePath();
    if (!chosenReal.isEmpty() && chosenReal == QFileInfo(target).canonicalFilePath())
        return true;
    // A hard link is the same file under another name.
    struct stat chosenStat {};
    struct stat targetStat {};
    return ::stat(QFile::encodeName(chosen).constData(), &chosenStat) == 0 &&
           ::stat(QFile::encodeName(target).constData(), &targetStat) == 0 && chosenStat.st_dev == targetStat.st_dev &&
           chosenStat.st_ino == targetStat.st_ino;
}

QString countedText(const QString &stem, size_t count)
{
    return stem.arg(count) + (count == 1 ? QString() : QStringLiteral("s"));
}
} // namespace

void AppStore::addProject()
{
    addProject(QStringLiteral("Untitled Project"), QStringLiteral("A fresh workspace"));
}

std::optional<QUuid> AppStore::addProject(const QString &name, const QString &subtitle)
{
    if (m_libraryUnavailable || m_isRestoring)
        return std::nullopt;
    const QList<AccentColor> accents = AccentColors::allCases();
    Project project;
    project.id = Uuid::fresh();
    project.name = name;
    project.subtitle = subtitle;
    project.symbol = QStringLiteral("sparkles");
    project.accent = accents.at(qsizetype(m_projects.size() % size_t(accents.size())));
    project.lastOpened = Time::now();

    std::vector<Project> projects = m_projects;
    projects.insert(projects.begin(), project);
    setProjects(std::move(projects));
    select(project.id);
    showToast(QStringLiteral("Project created"), QStringLiteral("sparkles"));
    return project.id;
}

void AppStore::deleteSelectedProject()
{
    // A selection that names no project selects nothing: there is nothing to remove.
    const Project *selected = selectedProject();
    if (!selected)
        return;
    // A copy: the project goes away with the list it lives in.
    const QUuid id = selected->id;
    deleteProject(id);
}

bool AppStore::deleteProject(const QUuid &projectID)
{
    if (m_isRestoring)
        return false;
    // A copy: the id given may live in the project about to go.
    const QUuid id = projectID;
    // Exactly the one project asked about, even if another were to share its id.
    const Project *chosen = project(id);
    if (!chosen)
        return false;
    std::vector<Project> projects = m_projects;
    projects.erase(projects.begin() + (chosen - m_projects.data()));
    setProjects(std::move(projects));
    // Set directly: no clipboard capture for the removed project, no lastOpened for the next one.
    if (m_selectedProjectID == id)
        setSelectedProjectID(m_projects.empty() ? std::nullopt : std::optional(m_projects.front().id));
    showToast(QStringLiteral("Project removed"), QStringLiteral("trash"));
    return true;
}

void AppStore::duplicateSelectedProject()
{
    const Project *selected = selectedProject();
    if (!selected || m_isRestoring)
        return;
    Project copy = *selected;
    copy.id = Uuid::fresh();
    copy.name += QStringLiteral(" Copy");
    copy.lastOpened = Time::now();
    copy.snapshots.clear();
    copy.continuity.reset();
    copy.documentHistory.reset();

    std::vector<Project> projects = m_projects;
    projects.insert(projects.begin(), copy);
    setProjects(std::move(projects));
    select(copy.id);
    showToast(QStringLiteral("Project duplicated"), QStringLiteral("doc.on.doc"));
}

void AppStore::toggleFavorite()
{
    const Project *selected = selectedProject();
    if (!selected)
        return;
    updateProject(selected->id, [](Project &project) { project.isFavorite = !project.isFavorite; });
}

void AppStore::captureClipboard(std::optional<QUuid> forProject, Announce announce)
{
    const bool silently = announce == Announce::quietly;
    const QStringList types = m_services.pasteboard ? m_services.pasteboard->types() : QStringList();
    if (Pasteboard::isPrivate(types)) {
        if (!silently)
            showToast(QStringLiteral("The source app marked this clipboard item private."), QStringLiteral("lock"));
        return;
    }
    const std::optional<QString> text =
        m_services.pasteboard ? m_services.pasteboard->plainText() : std::optional<QString>();
    if (!text || text->isEmpty()) {
        if (!silently)
            showToast(QStringLiteral("Clipboard has no text"), QStringLiteral("clipboard"));
        return;
    }
    const std::optional<QUuid> target = forProject ? forProject : m_selectedProjectID;
    if (!target)
        return;

    // An id that names no project is no target either: nothing was saved, so nothing is reported.
    const bool stored = updateProject(*target, [&](Project &project) {
        if (!project.clips.empty() && project.clips.front().text == *text)
            return;
        project.clips.insert(project.clips.begin(), ClipboardClip{Uuid::fresh(), *text, Time::now()});
        if (project.clips.size() > maximumClips)
            project.clips.resize(maximumClips);
    });
    if (stored && !silently)
        showToast(QStringLiteral("Clipboard saved"), QStringLiteral("checkmark.circle.fill"));
}

void AppStore::copyToClipboard(const QString &text)
{
    if (m_services.pasteboard)
        m_services.pasteboard->clearAndWrite(text);
    showToast(QStringLiteral("Copied"), QStringLiteral("doc.on.doc.fill"));
}

size_t AppStore::addCapturedTabs(const std::vector<LinkItem> &captured)
{
    const Project *selected = selectedProject();
    if (!selected)
        return 0;
    QSet<QString> saved;
    for (const LinkItem &link : selected->links)
        saved.insert(link.url);
    std::vector<LinkItem> fresh;
    // Compared with what was saved before, not with each other: two tabs on one address both stay.
    std::copy_if(captured.begin(), captured.end(), std::back_inserter(fresh),
                 [&](const LinkItem &link) { return !saved.contains(link.url); });
    if (!fresh.empty()) {
        updateProject(selected->id,
                      [&](Project &project) { project.links.insert(project.links.end(), fresh.begin(), fresh.end()); });
    }
    return fresh.size();
}

size_t AppStore::addCapturedFolders(const QStringList &captured)
{
    const Project *selected = selectedProject();
    if (!selected)
        return 0;
    QSet<QString> saved;
    for (const FolderItem &folder : selected->folders)
        saved.insert(folder.path);
    std::vector<FolderItem> fresh;
    for (const QString &path : captured) {
        if (!saved.contains(path))
            fresh.push_back(FolderItem{Uuid::fresh(), locationName(path), path, QStringLiteral("folder.fill")});
    }
    if (!fresh.empty()) {
        updateProject(selected->id, [&](Project &project) {
            project.folders.insert(project.folders.end(), fresh.begin(), fresh.end());
        });
    }
    return fresh.size();
}

void AppStore::captureOpenBrowserTabs()
{
    const std::vector<LinkItem> captured =
        m_services.tabs ? m_services.tabs->captureOpenTabs() : std::vector<LinkItem>();
    if (captured.empty()) {
        showToast(QStringLiteral("No browser tabs found"), QStringLiteral("safari"));
        return;
    }
    const size_t added = addCapturedTabs(captured);
    if (added > 0)
        showToast(countedText(QStringLiteral("Captured %1 open tab"), added), QStringLiteral("safari.fill"));
    else
        showToast(QStringLiteral("Open tabs are already saved"), QStringLiteral("safari.fill"));
}

void AppStore::captureOpenFinderFolders()
{
    const QStringList captured = m_services.folders ? m_services.folders->captureOpenFolders() : QStringList();
    if (captured.isEmpty()) {
        showToast(QStringLiteral("No open folders found"), QStringLiteral("folder"));
        return;
    }
    const size_t added = addCapturedFolders(captured);
    if (added > 0)
        showToast(countedText(QStringLiteral("Captured %1 folder"), added), QStringLiteral("folder.fill"));
    else
        showToast(QStringLiteral("Open folders are already saved"), QStringLiteral("folder.fill"));
}

bool AppStore::saveCapture(const CaptureDraft &draft)
{
    if (m_isRestoring || m_libraryUnavailable)
        return false;
    // Captured shelves take the accents in turn.
    const QList<AccentColor> accents = AccentColors::allCases();
    const AccentColor accent = accents.at(qsizetype(m_projects.size() % size_t(accents.size())));
    std::optional<Project> shelf = draft.project(accent, Time::now());
    if (!shelf)
        return false;
    const QUuid id = shelf->id;
    const QString name = shelf->name;
    std::vector<Project> projects = m_projects;
    projects.insert(projects.begin(), std::move(*shelf));
    setProjects(std::move(projects));
    setSearchText(QString());
    select(id);
    // A failed write is reported by the save itself; the shelf stays in memory either way.
    if (flush())
        showToast(QStringLiteral("Saved %1").arg(name), QStringLiteral("checkmark.circle.fill"));
    return true;
}

void AppStore::createSnapshot()
{
    const Project *selected = selectedProject();
    if (!selected)
        return;
    updateProject(selected->id, [](Project &project) {
        ProjectSnapshot snapshot;
        snapshot.id = Uuid::fresh();
        snapshot.name = QStringLiteral("Snapshot %1").arg(project.snapshots.size() + 1);
        snapshot.createdAt = Time::now();
        snapshot.note = project.focusNote.isEmpty() ? QStringLiteral("Manual workspace checkpoint") : project.focusNote;
        for (const LinkItem &link : project.links)
            snapshot.linkIDs.push_back(link.id);
        for (const FolderItem &folder : project.folders)
            snapshot.folderIDs.push_back(folder.id);
        project.snapshots.insert(project.snapshots.begin(), std::move(snapshot));
    });
    showToast(QStringLiteral("Workspace snapshot saved"), QStringLiteral("camera.fill"));
}

void AppStore::exportLibrary()
{
    // Works whether or not the library loaded: it is how in-memory edits survive a failing save.
    if (!m_services.prompts)
        return;
    const std::optional<QString> chosen =
        m_services.prompts->chooseSaveLocation(BundleInfo::productName() + QStringLiteral(" Recovery.json"));
    if (!chosen)
        return;
    try {
        exportLibraryTo(*chosen);
    } catch (const std::exception &error) {
        qCWarning(lcStore) << "recovery copy not written:" << userMessage(error);
        m_services.prompts->showError(userMessage(error));
    }
}

void AppStore::exportLibraryTo(const QString &path)
{
    if (sameFile(path, m_persistence->path()) || sameFile(path, m_persistence->backupPath()))
        throw FileError(QStringLiteral("Choose a separate file for your recovery copy."));
    const QByteArray bytes = LibraryFile::encode(persistedState());
    QSaveFile file(normalised(path));
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(reason);
    }
    if (!file.commit())
        throw FileError(file.errorString());
}
