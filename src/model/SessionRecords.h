#pragma once
// Records nested in a project that the session, learning and history features fill in.
#include "model/Hashing.h"
#include "model/Timestamp.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <map>
#include <optional>
#include <set>
#include <variant>
#include <vector>

struct Suggestion {
    enum class Kind { folder, tab };
    static QString kindName(Kind kind); // "folder" / "tab"
    static std::optional<Kind> kindFromName(const QString &name);

    Kind kind = Kind::folder;
    QString value;
    QString title;
    std::optional<QString> browser;
    QString reason;

    // Lowercase hex SHA-256 of "{kind}|{value}"; the identity that dismissal and sightings use.
    QString id() const;

    friend bool operator==(const Suggestion &, const Suggestion &) = default;
};
size_t qHash(const Suggestion &value, size_t seed = 0);

struct Checkpoint {
    Timestamp date = 0;
    QString focus;
    std::optional<QString> lastAction;
    std::set<QString> tabs;
    std::set<QString> folders;
    std::map<QString, Timestamp> documents;
    std::map<QString, QString> repositories;

    friend bool operator==(const Checkpoint &, const Checkpoint &) = default;
};
size_t qHash(const Checkpoint &value, size_t seed = 0);

struct ReturnMarker {
    QString note;
    std::optional<QUuid> target;
    bool pending = false;

    friend bool operator==(const ReturnMarker &, const ReturnMarker &) = default;
};
size_t qHash(const ReturnMarker &value, size_t seed = 0);

// viewer: the desktop's handler of a document, whatever program that is. It is stored as finder
// and told apart again by the window's item (see markDocumentWindows).
enum class WindowHost { fileManager, chromium, firefox, terminal, viewer };
namespace WindowHosts {
QList<WindowHost> allCases();
QString rawValue(WindowHost host); // "com.apple.finder", …
std::optional<WindowHost> fromRawValue(const QString &raw);
// The role's name at the start of a sentence: "The file manager", "The browser", "Firefox", "The terminal",
// "The document viewer".
QString displayName(WindowHost host);
} // namespace WindowHosts

// The process that owned a window when it was recorded. A window id or a pid can be handed to
// another window or process later; both together with the start time (clock ticks since boot,
// which do not move with the wall clock) name one window of one process.
struct WindowOwner {
    qint64 pid = 0;
    quint64 started = 0;

    friend bool operator==(const WindowOwner &, const WindowOwner &) = default;
};
size_t qHash(const WindowOwner &value, size_t seed = 0);

struct ManagedWindow {
    QUuid resource;
    WindowHost host = WindowHost::fileManager;
    QString identifier;
    Timestamp launch = 0;
    bool parked = false;
    std::optional<QString> folderPath;
    // Not set for a window whose owner could not be told, or one recorded by an older version.
    // Initialised so that brace lists naming only the fields before it stay warning-free.
    std::optional<WindowOwner> owner = std::nullopt;

    friend bool operator==(const ManagedWindow &, const ManagedWindow &) = default;
};
size_t qHash(const ManagedWindow &value, size_t seed = 0);

struct Continuity {
    std::optional<Checkpoint> checkpoint;
    std::optional<QString> lastAction;
    std::optional<ReturnMarker> returnMarker;
    std::optional<QUuid> lastWorkID;
    bool active = false;
    bool learning = false;
    std::vector<ManagedWindow> windows;
    std::vector<Suggestion> suggestions;
    std::set<QString> dismissed;
    std::map<QString, Timestamp> sightings;

    friend bool operator==(const Continuity &, const Continuity &) = default;
};
size_t qHash(const Continuity &value, size_t seed = 0);

struct DocumentReference {
    QString name;
    QString path;

    friend bool operator==(const DocumentReference &, const DocumentReference &) = default;
};
size_t qHash(const DocumentReference &value, size_t seed = 0);

struct DocumentVisit {
    enum class Source { shelf, windows };
    static QString sourceName(Source source);
    static std::optional<Source> sourceFromName(const QString &name);

    QUuid id;
    Timestamp date = 0;
    Source source = Source::shelf;
    std::vector<DocumentReference> documents;

    friend bool operator==(const DocumentVisit &, const DocumentVisit &) = default;
};
size_t qHash(const DocumentVisit &value, size_t seed = 0);

struct DocumentSpot {
    // No member initialisers here: the enclosing record needs these complete for its variant.
    struct Page {
        int number;
        friend bool operator==(const Page &, const Page &) = default;
    };
    struct Seconds {
        double value;
        friend bool operator==(const Seconds &, const Seconds &) = default;
    };
    // A 1-based PDF page, or an offset into a media file.
    struct Position {
        std::variant<Page, Seconds> value{Page{1}};
        static Position page(int n) { return Position{Page{n}}; }
        static Position seconds(double s) { return Position{Seconds{s}}; }
        // "Page 12", or minutes:seconds as in 1:05.
        QString label() const;
        friend bool operator==(const Position &, const Position &) = default;
    };

    Position position;
    QString note;

    friend bool operator==(const DocumentSpot &, const DocumentSpot &) = default;
};
size_t qHash(const DocumentSpot::Position &value, size_t seed = 0);
size_t qHash(const DocumentSpot &value, size_t seed = 0);
