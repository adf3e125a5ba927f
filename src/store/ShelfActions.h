#pragma once
// What a user takes into the selected shelf from outside it (the clipboard, open tabs, open
// folders), its snapshots, and the recovery copy of the library. Owned by the store; works on the
// store's projects through its public operations and reaches the desktop through its services.
#include <QString>
#include <QStringList>
#include <QUuid>

#include <optional>
#include <vector>

class AppStore;
struct LinkItem;

class ShelfActions {
public:
    explicit ShelfActions(AppStore &store) : m_store(store) {}

    // Whether a clipboard capture says what it did; a switch captures quietly.
    enum class Announce { yes, quietly };
    // Into forProject, else into the selected project.
    void captureClipboard(std::optional<QUuid> forProject, Announce announce);
    void copyToClipboard(const QString &text);
    void captureOpenBrowserTabs();
    void captureOpenFolders();
    void createSnapshot();
    // Writes a recovery copy of the current state where the user chooses.
    void exportLibrary();
    // The same copy written to path, without asking; throws a UserFacingError saying why it was not
    // written (path is the library or its backup, or the write failed).
    void exportLibraryTo(const QString &path);

private:
    // Appends what is not saved yet to the selected project; the number added.
    size_t addCapturedTabs(const std::vector<LinkItem> &captured);
    size_t addCapturedFolders(const QStringList &captured);
    void showToast(const QString &text, const QString &symbol);

    AppStore &m_store;
};
