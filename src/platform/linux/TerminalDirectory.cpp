#include "platform/linux/TerminalDirectory.h"

#include "platform/linux/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QList>
#include <QMap>
#include <QStringDecoder>

#include <climits>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace TerminalDirectory {

namespace {
QByteArray readStat(qint64 pid, const QString &root)
{
    QFile file(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.read(4096); // one line, far shorter
}

bool sameFile(const QByteArray &a, const QByteArray &b)
{
    struct stat first {};
    struct stat second {};
    return ::stat(a.constData(), &first) == 0 && ::stat(b.constData(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

bool isHome(const QString &path)
{
    const QString clean = QDir::cleanPath(path);
    if (clean == QDir::cleanPath(QDir::homePath()))
        return true;
    if (const passwd *entry = getpwuid(getuid()); entry && entry->pw_dir)
        return clean == QDir::cleanPath(QFile::decodeName(entry->pw_dir));
    return false;
}
} // namespace

std::optional<qint64> foregroundGroup(const QByteArray &statLine)
{
    // The command name may hold spaces and ')': fields count from the last ')'.
    const qsizetype close = statLine.lastIndexOf(')');
    if (close < 0)
        return std::nullopt;
    const QList<QByteArray> fields = statLine.mid(close + 1).simplified().split(' ');
    // fields[0] is field 3 (state), so field 8 is fields[5].
    if (fields.size() < 6)
        return std::nullopt;
    bool ok = false;
    const qint64 group = fields.at(5).toLongLong(&ok);
    return ok ? std::optional<qint64>(group) : std::nullopt;
}

std::optional<QString> workingDirectory(qint64 pid, const QString &root)
{
    if (pid <= 0)
        return std::nullopt;
    const QByteArray link = QFile::encodeName(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/cwd"));
    char buffer[PATH_MAX + 1];
    const ssize_t length = ::readlink(link.constData(), buffer, sizeof buffer);
    // A result that fills the buffer may have been cut short.
    if (length <= 0 || length >= ssize_t(sizeof buffer))
        return std::nullopt;
    const QByteArray target(buffer, length);
    if (!target.startsWith('/') || target.contains('\n') || target.contains('\r'))
        return std::nullopt;
    // The link text of a removed folder ends in " (deleted)", and a folder outside our mount view
    // reads as something else entirely: the text counts only if it leads to the same folder.
    if (!sameFile(link, target))
        return std::nullopt;
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString path = decoder.decode(target);
    if (decoder.hasError() || path == QLatin1String("/") || isHome(path))
        return std::nullopt;
    return path;
}

namespace {
// The shells of a terminal program: its children that have a controlling terminal other than the
// one the program itself was started from, the first one seen on each terminal (tty -> shell).
std::optional<QMap<qint64, qint64>> shellsOf(qint64 terminalPid, const QList<qint64> &all, const QString &root)
{
    const auto self = ProcessStat::parse(readStat(terminalPid, root));
    if (!self)
        return std::nullopt;
    QMap<qint64, qint64> shells;
    for (qint64 pid : all) {
        const auto stat = ProcessStat::parse(readStat(pid, root));
        if (!stat || stat->parent != terminalPid || stat->ttyNumber == 0 || stat->ttyNumber == self->ttyNumber)
            continue;
        if (!shells.contains(stat->ttyNumber))
            shells.insert(stat->ttyNumber, pid);
    }
    return shells;
}

// The folder of the job in the foreground of the shell's terminal.
std::optional<QString> foregroundFolder(qint64 shell, qint64 tty, const QList<qint64> &all, const QString &root)
{
    const auto group = foregroundGroup(readStat(shell, root));
    if (!group || *group <= 0)
        return std::nullopt;
    // The group's leader has the group's id; when it has ended, the oldest member on the same
    // terminal stands for the job.
    if (const auto leader = ProcessStat::parse(readStat(*group, root)); leader && leader->group == *group)
        return workingDirectory(*group, root);
    std::optional<ProcessStat> oldest;
    for (qint64 pid : all) {
        const auto stat = ProcessStat::parse(readStat(pid, root));
        if (stat && stat->group == *group && stat->ttyNumber == tty &&
            (!oldest || stat->startTicks < oldest->startTicks))
            oldest = stat;
    }
    return oldest ? workingDirectory(oldest->pid, root) : std::nullopt;
}

} // namespace

std::optional<QString> ofTerminal(qint64 terminalPid, const QString &root)
{
    if (terminalPid <= 0)
        return std::nullopt;
    const QList<qint64> all = ProcessTable::pids(root);
    const auto shells = shellsOf(terminalPid, all, root);
    // Several terminals: which one is the front window's is unknown.
    if (!shells || shells->size() != 1)
        return std::nullopt;
    return foregroundFolder(shells->first(), shells->firstKey(), all, root);
}

QStringList ofEveryTerminal(qint64 terminalPid, const QString &root)
{
    QStringList folders;
    if (terminalPid <= 0)
        return folders;
    const QList<qint64> all = ProcessTable::pids(root);
    const auto shells = shellsOf(terminalPid, all, root);
    if (!shells)
        return folders;
    for (auto shell = shells->cbegin(); shell != shells->cend(); ++shell) {
        const auto folder = foregroundFolder(shell.value(), shell.key(), all, root);
        if (folder && !folders.contains(*folder))
            folders.append(*folder);
    }
    return folders;
}
} // namespace TerminalDirectory
