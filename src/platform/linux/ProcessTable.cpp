#include "platform/linux/ProcessTable.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace ProcessTable {

namespace {
QByteArray readAll(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll(); // /proc files report size 0; readAll reads to the end anyway
}

std::optional<qint64> number(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace

std::optional<qint64> parseBootTime(const QByteArray &procStat)
{
    for (const QByteArray &line : procStat.split('\n')) {
        if (line.startsWith("btime "))
            return number(line.mid(6).trimmed());
    }
    return std::nullopt;
}

Timestamp startTimestamp(quint64 startTicks, qint64 bootTime, long ticksPerSecond)
{
    return double(bootTime) + double(startTicks) / double(ticksPerSecond) - Time::referenceOffset;
}

qint64 ttyNumber(unsigned major, unsigned minor)
{
    return qint64((minor & 0xffu) | (major << 8) | ((minor & ~0xffu) << 12));
}

QList<qint64> pids(const QString &root)
{
    QList<qint64> result;
    const QStringList names = QDir(root).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool ok = false;
        const qint64 pid = name.toLongLong(&ok);
        if (ok && pid > 0)
            result.append(pid);
    }
    return result;
}

std::optional<Process> process(qint64 pid, const QString &root)
{
    const QString base = root + QLatin1Char('/') + QString::number(pid);
    const QByteArray cmdline = readAll(base + QStringLiteral("/cmdline"));
    if (cmdline.isEmpty())
        return std::nullopt; // gone, or a kernel thread
    Process result;
    result.pid = pid;
    result.executable = QFileInfo(base + QStringLiteral("/exe")).symLinkTarget();
    QList<QByteArray> parts = cmdline.split('\0');
    if (cmdline.endsWith('\0'))
        parts.removeLast();
    for (const QByteArray &part : parts)
        result.arguments.append(QString::fromLocal8Bit(part));
    return result;
}

std::optional<Stat> stat(qint64 pid, const QString &root)
{
    return ProcessStat::read(pid, root);
}

namespace {
struct Clock {
    std::optional<qint64> bootTime;
    long ticksPerSecond = 0;
};

const Clock &clock()
{
    static const Clock value{parseBootTime(readAll(QStringLiteral("/proc/stat"))), sysconf(_SC_CLK_TCK)};
    return value;
}
} // namespace

std::optional<Timestamp> processStart(qint64 pid, const QString &root)
{
    if (pid <= 0)
        return std::nullopt;
    const Clock &kernel = clock();
    const auto info = stat(pid, root);
    if (!info || !kernel.bootTime || kernel.ticksPerSecond <= 0)
        return std::nullopt;
    return startTimestamp(info->startTicks, *kernel.bootTime, kernel.ticksPerSecond);
}

std::optional<Timestamp> bootTimestamp()
{
    const Clock &kernel = clock();
    if (!kernel.bootTime || kernel.ticksPerSecond <= 0)
        return std::nullopt;
    return startTimestamp(0, *kernel.bootTime, kernel.ticksPerSecond);
}

std::optional<Process> oldest(const std::function<bool(const Process &)> &matches, const QString &root)
{
    std::optional<Process> best;
    quint64 bestTicks = 0;
    for (qint64 pid : pids(root)) {
        const auto candidate = process(pid, root);
        if (!candidate || !matches(*candidate))
            continue;
        const auto info = stat(pid, root);
        if (!info)
            continue;
        if (!best || info->startTicks < bestTicks || (info->startTicks == bestTicks && pid < best->pid)) {
            best = candidate;
            bestTicks = info->startTicks;
        }
    }
    return best;
}

QList<Stat> stats(const QString &root)
{
    QList<Stat> result;
    for (qint64 pid : pids(root)) {
        if (const auto entry = stat(pid, root))
            result.append(*entry);
    }
    return result;
}

namespace {
// How many descriptors are looked at: a server with thousands open is no document viewer.
constexpr int descriptorsLookedAt = 4096;

bool sameFile(const QByteArray &path, const struct stat &wanted)
{
    struct stat info {};
    return ::stat(path.constData(), &info) == 0 && S_ISREG(info.st_mode) && info.st_dev == wanted.st_dev &&
           info.st_ino == wanted.st_ino;
}
} // namespace

bool holdsFile(qint64 pid, const QString &path, const QString &root)
{
    struct stat wanted {};
    if (pid <= 0 || ::stat(QFile::encodeName(path).constData(), &wanted) != 0 || !S_ISREG(wanted.st_mode))
        return false;
    const QString base = root + QLatin1Char('/') + QString::number(pid);
    // Through the descriptor links themselves: they lead to the open file even after a rename.
    const QStringList descriptors =
        QDir(base + QStringLiteral("/fd")).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot, QDir::NoSort);
    int looked = 0;
    for (const QString &descriptor : descriptors) {
        if (++looked > descriptorsLookedAt)
            break;
        if (sameFile(QFile::encodeName(base + QStringLiteral("/fd/") + descriptor), wanted))
            return true;
    }
    // A viewer that reads the file and closes it still shows the file it was started with.
    const std::optional<Process> started = process(pid, root);
    if (!started)
        return false;
    QString directory;
    for (qsizetype i = 1; i < started->arguments.size(); ++i) {
        QString argument = started->arguments.at(i);
        if (argument.isEmpty() || argument.startsWith(u'-'))
            continue;
        if (argument.startsWith(QLatin1String("file:"))) {
            const QUrl url(argument);
            if (!url.isLocalFile())
                continue;
            argument = url.toLocalFile();
        } else if (!argument.startsWith(u'/')) {
            if (argument.contains(QLatin1String("://")))
                continue;
            if (directory.isEmpty())
                directory = QFileInfo(base + QStringLiteral("/cwd")).symLinkTarget();
            if (directory.isEmpty())
                continue;
            argument = directory + u'/' + argument;
        }
        if (sameFile(QFile::encodeName(argument), wanted))
            return true;
    }
    return false;
}

bool terminalInUse(const QString &device, const QString &root)
{
    struct stat info {};
    if (device.isEmpty() || ::stat(QFile::encodeName(device).constData(), &info) != 0 || !S_ISCHR(info.st_mode))
        return false;
    const qint64 wanted = ttyNumber(major(info.st_rdev), minor(info.st_rdev));
    for (qint64 pid : pids(root)) {
        const auto entry = stat(pid, root);
        if (entry && entry->ttyNumber == wanted)
            return true;
    }
    return false;
}

} // namespace ProcessTable
