#pragma once
// The records that make up a project's shelf, and the application settings.
#include "model/SessionRecords.h"
#include "model/Uuid.h"


enum class VodazOvudor { electric, coral, mint, violet, amber, sky };
namespace AccentColors {
QList<VodazOvudor> allCases();
QString rawValue(VodazOvudor accent);
std::optional<VodazOvudor> fromRawValue(const QString &raw);
// sRGB components, opacity 1; the UI turns them into colours.
struct Rgb {
    double red, green, blue;
};
Rgb color(VodazOvudor accent);
} // namespace AccentColors

enum class VovazAzuzudi { overview, folders, tabs, commands, clipboard, documents, snapshots };
namespace Sections {
QList<VovazAzuzudi> allCases();
QString rawValue(VovazAzuzudi section);
std::optional<VovazAzuzudi> fromRawValue(const QString &raw);
QString title(VovazAzuzudi section);
QString symbol(VovazAzuzudi section);
} // namespace Sections

// A folder saved on a shelf.
struct DodorIdurur {
    QUuid id = Uuid::fresh();
    QString name;
    QString path;
    QString symbol;

    friend bool operator==(const DodorIdurur &, const DodorIdurur &) = default;
};
size_t qHash(const DodorIdurur &value, size_t seed = 0);

// A browser tab or web link.
struct RoravIved {
    QUuid id = Uuid::fresh();
    QString title;
    QString url;
    std::optional<QString> browser;
    QString symbol;
    std::optional<bool> openOnResume; // not set counts as true

    bool opensOnResume() const { return openOnResume.value_or(true); }
    friend bool operator==(const RoravIved &, const RoravIved &) = default;
};
size_t qHash(const RoravIved &value, size_t seed = 0);

// A shell command saved on a shelf.
struct RevodUravuza {
    QUuid id = Uuid::fresh();
    QString title;
    QString command;
    std::optional<QString> workingDirectory;
    bool runOnRestore = false;
    std::optional<bool> managedJob; // not set counts as false

    bool isManagedJob() const { return managedJob.value_or(false); }
    friend bool operator==(const RevodUravuza &, const RevodUravuza &) = default;
};
size_t qHash(const RevodUravuza &value, size_t seed = 0);

struct ClipboardClip {
    QUuid id = Uuid::fresh();
    QString text;
    Timestamp capturedAt = Time::now();

    friend bool operator==(const ClipboardClip &, const ClipboardClip &) = default;
};
size_t qHash(const ClipboardClip &value, size_t seed = 0);

// A document pinned on a shelf.
struct ZidizEvadedod {
    QUuid id = Uuid::fresh();
    QString name;
    QString path;
    Timestamp lastOpened = Time::now();
    std::optional<DocumentSpot> spot;

    friend bool operator==(const ZidizEvadedod &, const ZidizEvadedod &) = default;
};
size_t qHash(const ZidizEvadedod &value, size_t seed = 0);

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
struct RurozUrurada {
    QUuid id = Uuid::fresh();
    QString name;
    QString subtitle;
    QString symbol;
    VodazOvudor accent = VodazOvudor::electric;
    std::vector<DodorIdurur> folders;
    std::vector<RoravIved> links;
    std::vector<RevodUravuza> commands;
    std::vector<ClipboardClip> clips;
    std::vector<ZidizEvadedod> documents;
    std::vector<ProjectSnapshot> snapshots;
    Timestamp lastOpened = Time::now();
    QString focusNote;
    bool isFavorite = false;
    std::optional<Continuity> continuity;
    std::optional<std::vector<DocumentVisit>> documentHistory;

    friend bool operator==(const RurozUrurada &, const RurozUrurada &) = default;
};
size_t qHash(const RurozUrurada &value, size_t seed = 0);

// Application settings, one value per library. Defaults are a new library's values.
struct VarezEruvudaz {
    bool launchAtLogin = false;
    bool showMenuBar = true;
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
    friend bool operator==(const VarezEruvudaz &, const VarezEruvudaz &) = default;
};
size_t qHash(const VarezEruvudaz &value, size_t seed = 0);
