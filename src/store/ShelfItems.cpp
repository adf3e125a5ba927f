/*
 * Turns what a user types into folder, link, command and document items and back. The AddItemKinds
 * functions map each kind to its stored name, title, symbol and field label. An ItemDraft is
 * filled from an existing item by of, checked by refusal and problem, and then added with addTo or
 * written over an item with applyTo. Both of those normalise values on the way in: links get a
 * scheme chosen by servesPlainHttp, and paths lose "~" and local file URLs through storedPath.
 * addItem and editItem apply a draft to the store's selected project and report it with a toast.
 */
#include "store/ShelfItems.h"

#include "base/Errors.h"
#include "base/PathNames.h"
#include "store/AppStore.h"

#include <QDir>
#include <QLocale>
#include <QUrl>

#include <algorithm>
#include <cmath>

namespace AddItemKinds {

QList<AddItemKind> allCases()
{
    // The order in which the kinds are offered.
    return {AddItemKind::folder, AddItemKind::link, AddItemKind::command, AddItemKind::document};
}

QString rawValue(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("folder");
    case AddItemKind::link:
        return QStringLiteral("link");
    case AddItemKind::command:
        return QStringLiteral("command");
    case AddItemKind::document:
        return QStringLiteral("document");
    }
    // Reached only for a value outside the enumerators, which gives an empty string.
    return {};
}

QString title(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("Folder");
    case AddItemKind::link:
        return QStringLiteral("Browser Tab");
    case AddItemKind::command:
        return QStringLiteral("Command");
    case AddItemKind::document:
        return QStringLiteral("Document");
    }
    return {};
}

QString symbol(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
        return QStringLiteral("folder.fill");
    case AddItemKind::link:
        return QStringLiteral("safari.fill");
    case AddItemKind::command:
        return QStringLiteral("terminal.fill");
    case AddItemKind::document:
        return QStringLiteral("doc.fill");
    }
    return {};
}

QString valueLabel(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
    case AddItemKind::document:
        // The capitalised label for the field; valueNoun below gives the lowercase word used
        // inside messages.
        return QStringLiteral("Path");
    case AddItemKind::link:
        return QStringLiteral("URL");
    case AddItemKind::command:
        return QStringLiteral("Command");
    }
    return {};
}

} // namespace AddItemKinds

// ---------------------------------------------------------------- drafts

namespace {

// Spaces of every kind and the tab; a line break is not one of them.
bool isBlank(QChar c)
{
    // Tabs and Unicode space separators only, so isBlankEntry("\n") is false while isBlankEntry("
    // \t") is true.
    return c == QLatin1Char('\t') || c.category() == QChar::Separator_Space;
}

bool hasNul(const QString &text)
{
    return text.contains(QChar(u'\0'));
}

QString valueNoun(AddItemKind kind)
{
    switch (kind) {
    case AddItemKind::folder:
    case AddItemKind::document:
        return QStringLiteral("path");
    case AddItemKind::link:
        return QStringLiteral("URL");
    case AddItemKind::command:
        return QStringLiteral("command");
    }
    return {};
}

QString grouped(qsizetype number)
{
    // Always English grouping, whatever the user's locale, so 10000 becomes "10,000".
    return QLocale(QLocale::English).toString(qlonglong(number));
}

// A mutable overload for editing in place and a const one for reading. Both give the first item
// with the id, or null.
template <typename Item> Item *findItem(std::vector<Item> &items, const QUuid &id)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

template <typename Item> const Item *findItem(const std::vector<Item> &items, const QUuid &id)
{
    const auto it = std::find_if(items.begin(), items.end(), [&](const Item &item) { return item.id == id; });
    return it == items.end() ? nullptr : &*it;
}

std::optional<QString> storedWorkingDirectory(const QString &field)
{
    // Only an exactly empty field means none; a lone space is somebody's folder name.
    if (field.isEmpty())
        return std::nullopt;
    return field;
}

bool isAsciiDigits(QStringView text)
{
    // ASCII digits only; an empty view is false, so "" is never a port or an address part.
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

bool isPort(QStringView text)
{
    // The length is checked before toInt, so long digit runs cannot overflow. "65535" and "00080"
    // pass, while "65536" and "123456" fail.
    return isAsciiDigits(text) && text.size() <= 5 && text.toInt() <= 65535;
}

// Four decimal numbers up to 255; "999.1.1.1" is a (strange) name, not an address.
bool isIPv4Literal(QStringView host)
{
    const QList<QStringView> parts = host.split(u'.');
    return parts.size() == 4 && std::all_of(parts.begin(), parts.end(), [](QStringView part) {
               return isAsciiDigits(part) && part.size() <= 3 && part.toInt() <= 255;
           });
}

bool isIPv6Literal(QStringView inside)
{
    // The brackets also admit "v1.…" future forms, which are no IPv6 address.
    if (inside.isEmpty() || inside.startsWith(u'v', Qt::CaseInsensitive))
        return false;
    // QUrl in strict mode checks the IPv6 form, and an accepted host must contain ':'.
    const QUrl url(QStringLiteral("http://[") + inside.toString() + QStringLiteral("]/"), QUrl::StrictMode);
    return url.isValid() && url.host().contains(u':');
}

// Whether a typed address without a scheme names this machine or the local network, where
// development servers, routers and printers seldom speak HTTPS: localhost and its subdomains,
// mDNS ".local" names, IP literals, and a bare machine name with a port ("devbox:3000").
bool servesPlainHttp(QStringView address)
{
    const auto end =
        std::find_if(address.begin(), address.end(), [](QChar c) { return c == u'/' || c == u'?' || c == u'#'; });
    // The authority ends at the first '/', '?' or '#', so "host:80/path" gives "host:80".
    QStringView authority = address.left(end - address.begin());
    // A user name or password may hold ':' (and, typed carelessly, '@'): the host follows the last '@'.
    authority = authority.mid(authority.lastIndexOf(u'@') + 1);

    if (authority.startsWith(u'[')) {
        const qsizetype close = authority.indexOf(u']');
        if (close < 0)
            return false;
        const QStringView rest = authority.mid(close + 1);
        // After ']' only nothing or ":port" is allowed, so "[::1]:8080" passes and "[::1]x" fails.
        const bool portOk = rest.isEmpty() || (rest.startsWith(u':') && isPort(rest.mid(1)));
        return portOk && isIPv6Literal(authority.mid(1, close - 1));
    }

    const qsizetype colon = authority.indexOf(u':');
    QStringView host = colon < 0 ? authority : authority.left(colon);
    // A colon followed by anything other than a port means this is no host:port form, and the
    // result is false. So "host:abc" and the unbracketed "::1" both end up with https.
    const bool hasPort = colon >= 0 && isPort(authority.mid(colon + 1));
    if (colon >= 0 && !hasPort)
        return false;
    // A fully qualified name may end in a dot.
    if (host.endsWith(u'.'))
        host.chop(1);
    if (host.isEmpty())
        return false;
    // A label must come before the suffix, so "printer.local" matches and a bare ".local" does
    // not.
    const auto endsWith = [host](QLatin1String suffix) {
        return host.endsWith(suffix, Qt::CaseInsensitive) && host.size() > suffix.size();
    };
    if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0 || endsWith(QLatin1String(".localhost")) ||
        endsWith(QLatin1String(".local")))
        return true;
    if (isIPv4Literal(host))
        return true;
    // Example: "devbox:3000" gives true, so http. "example.com:8080" has a dot, so it gives false
    // and https. A bare "devbox" without a port also gives https.
    return hasPort && !host.contains(u'.');
}

} // namespace

bool isBlankEntry(const QString &text)
{
    // An empty text counts as blank, since all_of holds over no characters.
    return std::all_of(text.begin(), text.end(), isBlank);
}

QString linkAddress(const QString &value)
{
    if (value.contains(QLatin1String("://")))
        return value;
    return (servesPlainHttp(value) ? QStringLiteral("http://") : QStringLiteral("https://")) + value;
}

QString storedPath(const QString &value)
{
    // Only "~" and "~/" are expanded; "~name" stays as typed.
    if (value == QLatin1String("~"))
        return QDir::homePath();
    if (value.startsWith(QLatin1String("~/")))
        return QDir::homePath() + value.mid(1);
    if (value.startsWith(QLatin1String("file://"), Qt::CaseInsensitive)) {
        QUrl url(value, QUrl::StrictMode);
        // Only a URL for this machine names a local path; file://otherhost/… is kept as typed.
        if (url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0)
            url.setHost(QString());
        const bool local = url.isValid() && url.isLocalFile() && url.host().isEmpty();
        const QString path = local ? url.toLocalFile() : QString();
        if (!path.isEmpty())
            return path;
    }
    return value;
}

// Fills a draft from the item with this id among the items of the given kind. The result is
// nullopt when no item of that kind has the id. For a command, a missing working directory becomes
// an empty field, which storedWorkingDirectory turns back into none.
std::optional<ItemDraft> ItemDraft::of(const Project &project, AddItemKind kind, QUuid item)
{
    ItemDraft draft;
    draft.kind = kind;
    switch (kind) {
    case AddItemKind::folder:
        if (const FolderItem *folder = findItem(project.folders, item)) {
            draft.title = folder->name;
            draft.value = folder->path;
            return draft;
        }
        break;
    case AddItemKind::link:
        if (const LinkItem *link = findItem(project.links, item)) {
            draft.title = link->title;
            draft.value = link->url;
            return draft;
        }
        break;
    case AddItemKind::command:
        if (const CommandItem *command = findItem(project.commands, item)) {
            draft.title = command->title;
            draft.value = command->command;
            draft.workingDirectory = command->workingDirectory.value_or(QString());
            draft.runOnRestore = command->runOnRestore;
            draft.managedJob = command->isManagedJob();
            draft.suspendOnPause = command->suspendsOnPause();
            return draft;
        }
        break;
    case AddItemKind::document:
        if (const DocumentItem *document = findItem(project.documents, item)) {
            draft.title = document->name;
            draft.value = document->path;
            return draft;
        }
        break;
    }
    return std::nullopt;
}

// Hard limits only, and the first one broken is returned: NUL characters first, then the value's
// length, then the title's. Blank fields are left to problem.
std::optional<QString> ItemDraft::refusal() const
{
    const QString noun = valueNoun(kind);
    // A NUL cannot reach a program, a path or the browser; it would only fail later, out of sight.
    if (hasNul(value))
        return QStringLiteral("A %1 can’t contain a NUL character.").arg(noun);
    if (value.size() > maxValueLength)
        return QStringLiteral("The %1 is too long (more than %2 characters).").arg(noun, grouped(maxValueLength));
    if (title.size() > maxTitleLength)
        return QStringLiteral("The name is too long (more than %1 characters).").arg(grouped(maxTitleLength));
    // The working directory is checked only for commands, since only they store one.
    if (kind == AddItemKind::command) {
        if (hasNul(workingDirectory))
            return QStringLiteral("A working directory can’t contain a NUL character.");
        if (workingDirectory.size() > maxValueLength)
            return QStringLiteral("The working directory is too long (more than %1 characters).")
                .arg(grouped(maxValueLength));
    }
    return std::nullopt;
}

std::optional<QString> ItemDraft::problem() const
{
    if (std::optional<QString> refused = refusal())
        return refused;
    // A title of only spaces or tabs counts as no title, and so does an empty one.
    if (isBlankEntry(title))
        return QStringLiteral("Enter a name.");
    if (isBlankEntry(value))
        return QStringLiteral("Enter a %1.").arg(valueNoun(kind));
    return std::nullopt;
}

void ItemDraft::takeLocation(const QString &path)
{
    value = path;
    // A title the user already typed is kept; only an empty one is filled from the path.
    if (title.isEmpty())
        title = locationName(path);
}

void addTo(Project &project, const ItemDraft &draft, Timestamp now)
{
    // Appends with a fresh id. Folder and document paths pass through storedPath and link
    // addresses through linkAddress; a command is stored exactly as typed.
    switch (draft.kind) {
    case AddItemKind::folder:
        project.folders.push_back(
            FolderItem{Uuid::fresh(), draft.title, storedPath(draft.value), QStringLiteral("folder.fill")});
        break;
    case AddItemKind::link:
        project.links.push_back(LinkItem{Uuid::fresh(), draft.title, linkAddress(draft.value), std::nullopt,
                                         QStringLiteral("safari.fill"), true});
        break;
    case AddItemKind::command:
        project.commands.push_back(CommandItem{Uuid::fresh(), draft.title, draft.value,
                                               storedWorkingDirectory(draft.workingDirectory), draft.runOnRestore,
                                               draft.managedJob});
        // Written only when it differs from what a command does without it.
        if (draft.managedJob && !draft.suspendOnPause)
            project.commands.back().suspendOnPause = false;
        break;
    case AddItemKind::document:
        project.documents.push_back(
            DocumentItem{Uuid::fresh(), draft.title, storedPath(draft.value), now, std::nullopt});
        break;
    }
}

bool applyTo(Project &project, const ItemDraft &draft, QUuid item)
{
    // Keeps the item's id and place in its list. The result is false when no item of the draft's
    // kind has that id.
    switch (draft.kind) {
    case AddItemKind::folder:
        if (FolderItem *folder = findItem(project.folders, item)) {
            folder->name = draft.title;
            folder->path = storedPath(draft.value);
            return true;
        }
        break;
    case AddItemKind::link:
        if (LinkItem *link = findItem(project.links, item)) {
            link->title = draft.title;
            link->url = linkAddress(draft.value);
            return true;
        }
        break;
    case AddItemKind::command:
        if (CommandItem *command = findItem(project.commands, item)) {
            command->title = draft.title;
            command->command = draft.value;
            command->workingDirectory = storedWorkingDirectory(draft.workingDirectory);
            command->runOnRestore = draft.runOnRestore;
            command->managedJob = draft.managedJob;
            // A terminal command keeps what it had: the switch is not shown for it.
            if (draft.managedJob && draft.suspendOnPause != command->suspendsOnPause())
                command->suspendOnPause = draft.suspendOnPause ? std::nullopt : std::optional(false);
            return true;
        }
        break;
    case AddItemKind::document:
        if (DocumentItem *document = findItem(project.documents, item)) {
            // Normalised before comparing, so "~/a" and the expanded home path count as the same
            // file and keep the spot.
            const QString path = storedPath(draft.value);
            // A spot is a position inside one particular file.
            if (path != document->path)
                document->spot.reset();
            document->name = draft.title;
            document->path = path;
            return true;
        }
        break;
    }
    return false;
}

void addItem(AppStore &store, const ItemDraft &draft)
{
    // A draft with a problem adds nothing and shows no toast; callers check problem themselves to
    // show why.
    if (draft.problem())
        return;
    if (const std::optional<QUuid> selected = store.selectedProjectID())
        store.updateProject(*selected, [&](Project &project) { addTo(project, draft, Time::now()); });
    store.setToast(
        ToastMessage{AddItemKinds::title(draft.kind) + QStringLiteral(" added"), QStringLiteral("plus.circle.fill")});
}

bool editItem(AppStore &store, const ItemDraft &draft, QUuid item)
{
    if (draft.problem())
        return false;
    const Project *project = store.selectedProject();
    if (!project)
        return false;
    // Edits a copy, so an id that names no item leaves the store untouched and sends no update.
    // The whole project is then replaced in one update.
    Project edited = *project;
    if (!applyTo(edited, draft, item))
        return false;
    store.updateProject(project->id, [&](Project &stored) { stored = edited; });
    store.setToast(ToastMessage{AddItemKinds::title(draft.kind) + QStringLiteral(" updated"),
                                QStringLiteral("checkmark.circle.fill")});
    return true;
}
