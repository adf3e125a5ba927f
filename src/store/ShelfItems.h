#pragma once
// The kinds of item a user adds to a shelf by hand, and the rules for adding and editing one.
#include "model/ProjectRecords.h"
#include "model/Timestamp.h"

#include <QList>
#include <QString>
#include <QUuid>

#include <optional>

class AppStore;

enum class AddItemKind { folder, link, command, document };
namespace AddItemKinds {
QList<AddItemKind> allCases();
QString rawValue(AddItemKind kind);
// "Folder", "Browser Tab", "Command", "Document".
QString title(AddItemKind kind);
QString symbol(AddItemKind kind);
// What the value field holds: "Path", "URL" or "Command".
QString valueLabel(AddItemKind kind);
} // namespace AddItemKinds

// What the item editor holds while the user types: the field contents, untrimmed.
struct ItemDraft {
    // Longer texts are refused: nothing useful is that long, and the library stays small.
    static constexpr qsizetype maxValueLength = 32768;
    static constexpr qsizetype maxTitleLength = 1024;

    // Every field has a default, so a designated initialiser names only what it sets.
    AddItemKind kind = AddItemKind::folder;
    QString title = {};
    QString value = {};
    QString workingDirectory = {}; // commands only; empty means none
    bool runOnRestore = false;
    bool managedJob = false;
    bool suspendOnPause = true; // background commands only

    // The fields of an existing item of the project, for editing; none when it has no such item.
    static std::optional<ItemDraft> of(const Project &project, AddItemKind kind, QUuid item);

    // Why the draft cannot be saved yet, or none: a refusal, else a blank title or value.
    std::optional<QString> problem() const;
    // Only what is wrong with the typed text (a NUL, too long); a blank field is not a refusal.
    std::optional<QString> refusal() const;
    // A location picked in a file chooser: it becomes the value, and names the item while the
    // title is still exactly empty.
    void takeLocation(const QString &path);

    friend bool operator==(const ItemDraft &, const ItemDraft &) = default;
};

// Whether text is empty after removing spaces and tabs from both ends (line breaks are content).
bool isBlankEntry(const QString &text);
// The value unless it contains "://" anywhere; else "http://" + value when its host is this machine
// or the local network (localhost, *.localhost, *.local, an IP literal, a bare name with a port),
// and "https://" + value for anything else.
QString linkAddress(const QString &value);
// A typed folder or document path as stored: a leading "~" becomes the home folder and a local
// "file://" URL its path; anything else is kept as typed.
QString storedPath(const QString &value);

// Appends the draft to the project's list of its kind, with a new id.
void addTo(Project &project, const ItemDraft &draft, Timestamp now);
// Replaces the editable fields of the item with that id, keeping its id and what the editor does not
// show; a document whose path changes loses its pinned spot. False when there is no such item.
bool applyTo(Project &project, const ItemDraft &draft, QUuid item);

// Adds to the selected project and says so, also when none is selected (then nothing is added).
// A draft with a problem changes nothing and says nothing.
void addItem(AppStore &store, const ItemDraft &draft);
// Edits the item of the selected project and says so; false (and no change) when the item is gone
// or the draft has a problem.
bool editItem(AppStore &store, const ItemDraft &draft, QUuid item);
