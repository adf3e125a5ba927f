/*
 * Builds a checkpoint of a shelf from its saved record: focus note, last action, link addresses,
 * folder paths, the modification time of each readable document, and a Git reference for each
 * folder holding a .git entry. The reference comes from spawning git with its output piped back.
 * captureInBackground runs the same capture on a pool thread. changes turns two checkpoints into
 * readable lines: counts of tabs and folders added or removed, then per-document and
 * per-repository differences, then the last action.
 */
#include "continuity/Checkpoints.h"

#include "base/PathNames.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// The current environment handed to posix_spawn so git sees the same variables as the application.
extern char **environ;

namespace Checkpoints {
namespace {

// Closes a descriptor once, on every way out.
struct Fd {
    // -1 means nothing is held; reset is idempotent, so an early reset followed by the destructor
    // closes the descriptor only once.
    int fd = -1;
    ~Fd() { reset(); }
    void reset()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }
};

// Pairs init with destroy so the actions are released on every return, including a failed addopen.
struct SpawnActions {
    posix_spawn_file_actions_t actions;
    SpawnActions() { posix_spawn_file_actions_init(&actions); }
    ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Success of stat is enough, so a .git directory and a .git file both count; stat follows links,
// so a dangling .git link does not.
bool holdsGitEntry(const QString &folder)
{
    // `git -C ""` would probe the application's own working folder, which is nobody's shelf.
    if (folder.isEmpty())
        return false;
    // "/a/" and "/a" both give "/a/.git".
    const QString entry = folder.endsWith(u'/') ? folder + QStringLiteral(".git") : folder + QStringLiteral("/.git");
    struct stat info;
    return ::stat(QFile::encodeName(entry).constData(), &info) == 0;
}

QString plural(qsizetype count)
{
    // 1 gives "", every other count gives "s".
    return count == 1 ? QString() : QStringLiteral("s");
}

// Relies on std::set ordering; for example {a,b} minus {b,c} is {a}.
template <typename T> std::set<T> difference(const std::set<T> &a, const std::set<T> &b)
{
    std::set<T> out;
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::inserter(out, out.end()));
    return out;
}

// Keys of both maps, each once and sorted, so the lines of changes come in path order.
template <typename V> std::set<QString> unitedKeys(const std::map<QString, V> &a, const std::map<QString, V> &b)
{
    std::set<QString> keys;
    for (const auto &entry : a)
        keys.insert(entry.first);
    for (const auto &entry : b)
        keys.insert(entry.first);
    return keys;
}

// Returns a copy or nothing, so presence and value can be compared in one optional ==.
template <typename V> std::optional<V> lookup(const std::map<QString, V> &map, const QString &key)
{
    const auto it = map.find(key);
    if (it == map.end())
        return std::nullopt;
    return it->second;
}

// The arguments given to git for `folder`, the folder passed exactly as stored.
QStringList referenceProbeArguments(const QString &folder)
{
    // "%h%d" prints the abbreviated hash followed by its decorations; --no-optional-locks stops
    // git from taking locks it only needs for optional work, and --no-show-signature keeps
    // signature output out of the result.
    return {QStringLiteral("--no-optional-locks"),
            QStringLiteral("-C"),
            folder,
            QStringLiteral("log"),
            QStringLiteral("-1"),
            QStringLiteral("--format=%h%d"),
            QStringLiteral("--decorate=short"),
            QStringLiteral("--no-show-signature")};
}

// The content modification time of the file at `path`, nothing when it cannot be read.
std::optional<Timestamp> contentModificationDate(const QString &path)
{
    if (path.isEmpty())
        return std::nullopt;
    struct stat info;
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return std::nullopt;
    // Seconds plus the nanosecond fraction (tv_sec 100, tv_nsec 500000000 gives 100.5), then
    // shifted by Time::referenceOffset.
    return double(info.st_mtim.tv_sec) + double(info.st_mtim.tv_nsec) / 1e9 - Time::referenceOffset;
}

} // namespace

std::optional<QString> referenceProbe(const QString &folder, const QString &executable)
{
    // argv is filled only once arguments is complete; its pointers stay valid while arguments
    // lives.
    const QByteArray program = QFile::encodeName(executable);
    std::vector<QByteArray> arguments{program};
    for (const QString &argument : referenceProbeArguments(folder))
        arguments.push_back(QFile::encodeName(argument));
    std::vector<char *> argv;
    for (QByteArray &argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);

    // Close-on-exec so a process spawned elsewhere meanwhile cannot hold the pipe open.
    int ends[2];
    if (::pipe2(ends, O_CLOEXEC) != 0)
        return std::nullopt;
    Fd readEnd{ends[0]};
    Fd writeEnd{ends[1]};

    SpawnActions spawn;
    // Child stdin and stderr go to /dev/null and stdout to the pipe; the close-on-exec write end
    // itself closes in the child, leaving only the dup2 copy.
    if (posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0) != 0 ||
        posix_spawn_file_actions_adddup2(&spawn.actions, writeEnd.fd, STDOUT_FILENO) != 0 ||
        posix_spawn_file_actions_addopen(&spawn.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0) != 0)
        return std::nullopt;

    pid_t pid = 0;
    // posix_spawn does no PATH search, so executable must be a path.
    if (posix_spawn(&pid, program.constData(), &spawn.actions, nullptr, argv.data(), environ) != 0)
        return std::nullopt;
    // Without closing the parent's write end the read below would never see end of file.
    writeEnd.reset();

    // Drain the pipe before waiting: a child blocked on a full pipe would never exit.
    QByteArray output;
    char buffer[4096];
    for (;;) {
        // EINTR retries; any other error stops reading with what arrived, and the child is still
        // reaped.
        const ssize_t got = ::read(readEnd.fd, buffer, sizeof buffer);
        if (got > 0)
            output.append(buffer, got);
        else if (got == 0 || errno != EINTR)
            break;
    }
    readEnd.reset();

    int status = 0;
    pid_t waited;
    // Retried on EINTR so the child is always reaped.
    do
        waited = ::waitpid(pid, &status, 0);
    while (waited < 0 && errno == EINTR);
    // Death by signal or any nonzero exit gives nothing, whatever was printed.
    if (waited != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    // Trimming drops git's trailing newline.
    return QString::fromUtf8(output).trimmed();
}

Checkpoint capture(const Project &project)
{
    Checkpoint checkpoint;
    // Dated at the start, before the slow probes.
    checkpoint.date = Time::now();
    checkpoint.focus = project.focusNote;
    if (project.continuity)
        checkpoint.lastAction = project.continuity->lastAction;
    for (const LinkItem &link : project.links)
        checkpoint.tabs.insert(link.url);
    for (const FolderItem &folder : project.folders)
        checkpoint.folders.insert(folder.path);

    for (const DocumentItem &document : project.documents) {
        // A later document with the same path decides, even when its date cannot be read.
        if (const auto date = contentModificationDate(document.path))
            checkpoint.documents[document.path] = *date;
        else
            checkpoint.documents.erase(document.path);
    }

    // Iterates the deduplicated set, so each path is probed once; a failed probe leaves no entry,
    // which changes later reports as unavailable.
    for (const QString &folder : checkpoint.folders) {
        if (!holdsGitEntry(folder))
            continue;
        if (auto reference = referenceProbe(folder))
            checkpoint.repositories[folder] = *reference;
    }
    return checkpoint;
}

// The project is taken by value and moved to the worker, so later edits to the caller's record do
// not reach it.
QCoro::Task<Checkpoint> captureInBackground(Project project)
{
    // Started in its own statement: g++ 12 mishandles a capturing lambda made inside co_await.
    QFuture<Checkpoint> future =
        QtConcurrent::run([](const Project &shelf) { return capture(shelf); }, std::move(project));
    co_return co_await future;
}

QStringList changes(const Checkpoint &current, const Checkpoint &since)
{
    QStringList lines;

    // At most two lines per kind, added first; now {a,b,c} against then {a,d} gives "2 saved tabs
    // added" and "1 saved tab removed".
    const auto setLines = [&lines](const QString &kind, const std::set<QString> &now, const std::set<QString> &then) {
        const std::pair<QString, std::set<QString>> groups[] = {{QStringLiteral("added"), difference(now, then)},
                                                                {QStringLiteral("removed"), difference(then, now)}};
        for (const auto &[verb, items] : groups) {
            if (items.empty())
                continue;
            const auto count = qsizetype(items.size());
            lines << QStringLiteral("%1 saved %2%3 %4").arg(count).arg(kind, plural(count), verb);
        }
    };
    setLines(QStringLiteral("tab"), current.tabs, since.tabs);
    setLines(QStringLiteral("folder"), current.folders, since.folders);

    for (const QString &path : unitedKeys(current.documents, since.documents)) {
        const auto now = lookup(current.documents, path);
        const auto then = lookup(since.documents, path);
        // Equal times skip; both missing cannot occur because the key came from one of the maps.
        if (now == then)
            continue;
        const QString name = locationName(path);
        if (!now)
            lines << QStringLiteral("%1 is no longer available on this shelf").arg(name);
        else if (!then)
            lines << QStringLiteral("%1 is now available").arg(name);
        else
            lines << QStringLiteral("%1 was edited").arg(name);
    }

    for (const QString &folder : unitedKeys(current.repositories, since.repositories)) {
        const auto now = lookup(current.repositories, folder);
        const auto then = lookup(since.repositories, folder);
        if (now == then)
            continue;
        const QString name = locationName(folder);
        if (now)
            lines << QStringLiteral("%1 is on %2").arg(name, *now);
        else
            lines << QStringLiteral("%1 Git reference unavailable").arg(name);
    }

    // A cleared last action adds no line.
    if (current.lastAction && current.lastAction != since.lastAction)
        lines << *current.lastAction;
    return lines;
}

} // namespace Checkpoints
