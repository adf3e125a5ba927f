#pragma once
// The records that make up a project's shelf, and the application settings.
#include "model/SessionRecords.h"
#include "model/Uuid.h"

enum class AccentColor { electric, coral, mint, violet, amber, sky };
namespace AccentColors {
QList<AccentColor> allCases();
QString rawValue(AccentColor accent);
std::optional<AccentColor> fromRawValue(const QString &raw);
// sRGB components, opacity 1; the UI turns them into colours.
struct Rgb {
    double red, green, blue;
};
Rgb color(AccentColor accent);
} // namespace AccentColors

enum class ProjectSection { overview, folders, tabs, commands, clipboard, documents, snapshots };
namespace Sections {
QList<ProjectSection> allCases();
QString rawValue(ProjectSection section);
std::optional<ProjectSection> fromRawValue(const QString &raw);
QString title(ProjectSection section);
QString symbol(ProjectSection section);
} // namespace Sections

// A folder saved on a shelf.
struct FolderItem {
    QUuid id = Uuid::fresh();
    QString name;
    QString path;
    QString symbol;

    friend bool operator==(const FolderItem &, const FolderItem &) = default;
};
size_t qHash(const FolderItem &value, size_t seed = 0);

// A browser tab or web link.
struct LinkItem {
    QUuid id = Uuid::fresh();
    QString title;
    QString url;
    std::optional<QString> browser;
    QString symbol;
    std::optional<bool> openOnResume; // not set counts as true

    bool opensOnResume() const { return openOnResume.value_or(true); }
    friend bool operator==(const LinkItem &, const LinkItem &) = default;
};
size_t qHash(const LinkItem &value, size_t seed = 0);

// A shell command saved on a shelf.
struct CommandItem {
    QUuid id = Uuid::fresh();
    QString title;
    QString command;
    std::optional<QString> workingDirectory;
    bool runOnRestore = false;
    std::optional<bool> managedJob; // not set counts as false
    // A background job that True Pause leaves running when false; not set counts as true.
    std::optional<bool> suspendOnPause = std::nullopt;

    bool isManagedJob() const { return managedJob.value_or(false); }
    bool suspendsOnPause() const { return suspendOnPause.value_or(true); }
    friend bool operator==(const CommandItem &, const CommandItem &) = default;
};
size_t qHash(const CommandItem &value, size_t seed = 0);

struct ClipboardClip {
    QUuid id = Uuid::fresh();
    QString text;
    Timestamp capturedAt = Time::now();

    friend bool operator==(const ClipboardClip &, const ClipboardClip &) = default;
};
size_t qHash(const ClipboardClip &value, size_t seed = 0);

// Which of the application's own readers can show a document at a pinned spot.
enum class ReaderKind { none, pdf, media };

// A document pinned on a shelf.
struct DocumentItem {
    QUuid id = Uuid::fresh();
    QString name;
    QString path;
    Timestamp lastOpened = Time::now();
    std::optional<DocumentSpot> spot;

    // From the file name alone: PDF, audio or video, else none.
    ReaderKind readerKind() const;
    friend bool operator==(const DocumentItem &, const DocumentItem &) = default;
};
size_t qHash(const DocumentItem &value, size_t seed = 0);

struct ProjectSnapshot {
    QUuid id = Uuid::fresh();
    QString name;
    Timestamp createdAt = Time::now();
    QString note;
    std::vector<QUuid> linkIDs;
    std::vector<QUuid> folderIDs;

    friend bool operator==(const ProjectSnapshot &, const ProjectSnapshot &) = default;
};
size_t qHash(const ProjectSnapshot &value, size_t seed = 0);

// One project: one shelf.
struct Project {
    QUuid id = Uuid::fresh();
    QString name;
    QString subtitle;
    QString symbol;
    AccentColor accent = AccentColor::electric;
    std::vector<FolderItem> folders;
    std::vector<LinkItem> links;
    std::vector<CommandItem> commands;
    std::vector<ClipboardClip> clips;
    std::vector<DocumentItem> documents;
    std::vector<ProjectSnapshot> snapshots;
    Timestamp lastOpened = Time::now();
    QString focusNote;
    bool isFavorite = false;
    std::optional<Continuity> continuity;
    std::optional<std::vector<DocumentVisit>> documentHistory;

    friend bool operator==(const Project &, const Project &) = default;
};
size_t qHash(const Project &value, size_t seed = 0);

// A window stored under the file manager's host whose item is one of the project's documents is
// the document viewer's: the stored form has no host of its own for it. Run on every project read.
void markDocumentWindows(Project &project);

// Application settings, one value per library. Defaults are a new library's values.
struct AppSettings {
    bool launchAtLogin = false;
    bool showInTray = true;
    std::optional<bool> clipboardCaptureOptIn;
    bool confirmBeforeRunningCommands = true;
    std::optional<bool> documentHistoryEnabled;
    std::optional<bool> observeDocumentWindows;
    bool restoreDocuments = true;
    bool restoreLinks = true;
    bool restoreFolders = true;

    bool captureClipboardOnSwitch() const { return clipboardCaptureOptIn.value_or(false); }
    bool recordsDocumentHistory() const { return documentHistoryEnabled.value_or(true); }
    bool observesDocumentWindows() const { return observeDocumentWindows.value_or(false); }
    friend bool operator==(const AppSettings &, const AppSettings &) = default;
};
size_t qHash(const AppSettings &value, size_t seed = 0);
