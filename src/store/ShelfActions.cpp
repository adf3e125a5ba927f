/*
 * Brings the clipboard, open browser tabs and open folders into the selected project, takes
 * snapshots and writes a recovery copy of the library. Every project change goes through the
 * store's updateProject, and every message goes through the store's toast. A desktop service that
 * is absent counts as one that found nothing. The recovery copy refuses any path that turns out to
 * be the library or its backup, including through a symbolic or hard link.
 */
#include "store/ShelfActions.h"

#include "BundleInfo.h"
#include "base/Errors.h"
#include "base/PathNames.h"
#include "ports/CaptureSources.h"
#include "ports/Pasteboard.h"
#include "ports/UserPrompts.h"
#include "store/AppStore.h"
#include "store/ShelfItems.h"
#include "store/StoreLogging.h"
#include "store/UniqueIds.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>

#include <algorithm>

#include <sys/stat.h>

namespace {
// Clips are kept newest first, and anything past this many is cut from the oldest end.
constexpr size_t maximumClips = 20;

// Absolute, with "." and ".." components and duplicate or trailing separators dropped.
// Symbolic links are left alone here; see sameFile below.
QString normalised(const QString &path)
{
    // A relative path is resolved against the current directory before cleaning, so "a/../b/"
    // becomes "<cwd>/b".
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

// A symbolic link to the library is the library: the atomic writer follows the link and would
// replace the library's contents behind its back.
bool sameFile(const QString &chosen, const QString &target)
{
    // Three tests in rising cost: the same cleaned path, the same resolved real path, then the
    // same file identity.
    if (normalised(chosen) == normalised(target))
        return true;
    // canonicalFilePath is empty for a path that does not exist, so a new file never matches
    // through this test.
    const QString chosenReal = QFileInfo(chosen).canonicalFilePath();
    if (!chosenReal.isEmpty() && chosenReal == QFileInfo(target).canonicalFilePath())
        return true;
    // A hard link is the same file under another name.
    struct stat chosenStat {};
    struct stat targetStat {};
    // stat follows symbolic links, and both paths must exist. The same device and inode means the
    // same file under any name.
    return ::stat(QFile::encodeName(chosen).constData(), &chosenStat) == 0 &&
           ::stat(QFile::encodeName(target).constData(), &targetStat) == 0 && chosenStat.st_dev == targetStat.st_dev &&
           chosenStat.st_ino == targetStat.st_ino;
}

QString countedText(const QString &stem, size_t count)
{
    // The "s" goes on the end of the whole text: "Captured %1 open tab" with 3 gives "Captured 3
    // open tabs", and with 1 gives "Captured 1 open tab".
    return stem.arg(count) + (count == 1 ? QString() : QStringLiteral("s"));
}
} // namespace

void ShelfActions::captureClipboard(std::optional<QUuid> forProject, Announce announce)
{
    const bool silently = announce == Announce::quietly;
    Pasteboard *pasteboard = m_store.services().pasteboard;
    const QStringList types = pasteboard ? pasteboard->types() : QStringList();
    // Checked before any text is read, so the text of an item marked private is never fetched.
    if (Pasteboard::isPrivate(types)) {
        if (!silently)
            showToast(QStringLiteral("The source app marked this clipboard item private."), QStringLiteral("lock"));
        return;
    }
    // With no pasteboard service, the clipboard counts as empty.
    const std::optional<QString> text = pasteboard ? pasteboard->plainText() : std::optional<QString>();
    if (!text || text->isEmpty()) {
        if (!silently)
            showToast(QStringLiteral("Clipboard has no text"), QStringLiteral("clipboard"));
        return;
    }
    const std::optional<QUuid> target = forProject ? forProject : m_store.selectedProjectID();
    if (!target)
        return;

    // An id that names no project is no target either: nothing was saved, so nothing is reported.
    const bool stored = m_store.updateProject(*target, [&](Project &project) {
        // Only the newest clip is compared, so text that matches an older clip is put on top again
        // as a new clip.
        if (!project.clips.empty() && project.clips.front().text == *text)
            return;
        project.clips.insert(project.clips.begin(), ClipboardClip{Uuid::fresh(), *text, Time::now()});
        // Example: with 20 clips, one new clip makes 21, and the oldest, now last, is dropped.
        if (project.clips.size() > maximumClips)
            project.clips.resize(maximumClips);
    });
    if (stored && !silently)
        showToast(QStringLiteral("Clipboard saved"), QStringLiteral("checkmark.circle.fill"));
}

void ShelfActions::copyToClipboard(const QString &text)
{
    if (Pasteboard *pasteboard = m_store.services().pasteboard)
        pasteboard->clearAndWrite(text);
    showToast(QStringLiteral("Copied"), QStringLiteral("doc.on.doc.fill"));
}

size_t ShelfActions::addCapturedTabs(const std::vector<LinkItem> &captured)
{
    const Project *selected = m_store.selectedProject();
    if (!selected)
        return 0;
    // Addresses saved before this capture, taken from the selected project as it is now.
    QSet<QString> saved;
    for (const LinkItem &link : selected->links)
        saved.insert(link.url);
    std::vector<LinkItem> fresh;
    // Compared with what was saved before, not with each other: two tabs on one address both stay.
    std::copy_if(captured.begin(), captured.end(), std::back_inserter(fresh),
                 [&](const LinkItem &link) { return !saved.contains(link.url); });
    if (!fresh.empty()) {
        m_store.updateProject(selected->id, [&](Project &project) {
            project.links.insert(project.links.end(), fresh.begin(), fresh.end());
        });
    }
    // Counts every tab added, including repeats inside the capture, so the toast matches what was
    // stored.
    return fresh.size();
}

size_t ShelfActions::addCapturedFolders(const QStringList &captured)
{
    const Project *selected = m_store.selectedProject();
    if (!selected)
        return 0;
    QSet<QString> saved;
    for (const FolderItem &folder : selected->folders)
        saved.insert(folder.path);
    std::vector<FolderItem> fresh;
    // Like the tabs: compared only with folders already saved. Each new folder gets a fresh id and
    // a name taken from its path.
    for (const QString &path : captured) {
        if (!saved.contains(path))
            fresh.push_back(FolderItem{Uuid::fresh(), locationName(path), path, QStringLiteral("folder.fill")});
    }
    if (!fresh.empty()) {
        m_store.updateProject(selected->id, [&](Project &project) {
            project.folders.insert(project.folders.end(), fresh.begin(), fresh.end());
        });
    }
    return fresh.size();
}

void ShelfActions::captureOpenBrowserTabs()
{
    OpenTabsSource *tabs = m_store.services().tabs;
    const std::vector<LinkItem> captured = tabs ? tabs->captureOpenTabs() : std::vector<LinkItem>();
    // "Found nothing" and "found only what is saved" get different messages.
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

void ShelfActions::captureOpenFolders()
{
    OpenFoldersSource *folders = m_store.services().folders;
    const QStringList captured = folders ? folders->captureOpenFolders() : QStringList();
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

void ShelfActions::createSnapshot()
{
    const Project *selected = m_store.selectedProject();
    if (!selected)
        return;
    m_store.updateProject(selected->id, [](Project &project) {
        ProjectSnapshot snapshot;
        snapshot.id = Uuid::fresh();
        // Numbered from the count so far, so a project with two snapshots gets "Snapshot 3". It is
        // put first, so the newest snapshot leads.
        snapshot.name = QStringLiteral("Snapshot %1").arg(project.snapshots.size() + 1);
        snapshot.createdAt = Time::now();
        snapshot.note = project.focusNote.isEmpty() ? QStringLiteral("Manual workspace checkpoint") : project.focusNote;
        // A snapshot records only the ids of the links and folders present now, not copies of
        // them.
        for (const LinkItem &link : project.links)
            snapshot.linkIDs.push_back(link.id);
        for (const FolderItem &folder : project.folders)
            snapshot.folderIDs.push_back(folder.id);
        project.snapshots.insert(project.snapshots.begin(), std::move(snapshot));
    });
    showToast(QStringLiteral("Workspace snapshot saved"), QStringLiteral("camera.fill"));
}

void ShelfActions::exportLibrary()
{
    // Works whether or not the library loaded: it is how in-memory edits survive a failing save.
    UserPrompts *prompts = m_store.services().prompts;
    // With no prompt service there is no way to choose a location, so nothing happens.
    if (!prompts)
        return;
    const std::optional<QString> chosen =
        prompts->chooseSaveLocation(BundleInfo::productName() + QStringLiteral(" Recovery.json"));
    if (!chosen)
        return;
    try {
        exportLibraryTo(*chosen);
    } catch (const std::exception &error) {
        qCWarning(lcStore) << "recovery copy not written:" << userMessage(error);
        prompts->showError(userMessage(error));
    }
}

void ShelfActions::exportLibraryTo(const QString &path)
{
    // Checked before encoding, so a path that is the library or its backup never gets written.
    if (sameFile(path, m_store.libraryPath()) || sameFile(path, m_store.libraryBackupPath()))
        throw FileError(QStringLiteral("Choose a separate file for your recovery copy."));
    // Encodes the in-memory projects, selection and settings, whatever the library file on disk
    // holds.
    const QByteArray bytes =
        LibraryFile::encode(PersistedState{m_store.projects(), m_store.selectedProjectID(), m_store.settings()});
    // QSaveFile replaces the file only on commit, so a failed copy leaves anything already at that
    // path unchanged.
    QSaveFile file(normalised(path));
    if (!file.open(QIODevice::WriteOnly))
        throw FileError(file.errorString());
    if (file.write(bytes) != bytes.size()) {
        // The reason is read before cancelWriting, so the message names the write failure.
        const QString reason = file.errorString();
        file.cancelWriting();
        throw FileError(reason);
    }
    if (!file.commit())
        throw FileError(file.errorString());
}

void ShelfActions::showToast(const QString &text, const QString &symbol)
{
    // All messages from these actions go through the store's single toast.
    m_store.setToast(ToastMessage{text, symbol});
}
