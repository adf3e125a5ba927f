#pragma once
// Other programs' processes as /proc shows them: start times, command lines, terminals.
// Everything here reads files only, so it is safe from any thread.
#include "base/ProcessStat.h"
#include "model/Timestamp.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace ProcessTable {

using Stat = ProcessStat;
inline std::optional<Stat> parseStat(const QByteArray &line)
{
    return ProcessStat::parse(line);
}
// The "btime" line of /proc/stat: seconds since 1970 at boot.
std::optional<qint64> parseBootTime(const QByteArray &procStat);
// Start of a process as a stored date. Always computed the same way, so equal inputs give
// bit-equal results and can be compared exactly.
Timestamp startTimestamp(quint64 startTicks, qint64 bootTime, long ticksPerSecond);
// The encoding of a terminal device in field 7 of stat.
qint64 ttyNumber(unsigned major, unsigned minor);

// Reading the live table. root is the proc mount, replaced in tests.
struct Process {
    qint64 pid = 0;
    QString executable;    // target of exe; "" when it cannot be read
    QStringList arguments; // cmdline split at NULs
};
QList<qint64> pids(const QString &root = QStringLiteral("/proc"));
std::optional<Process> process(qint64 pid, const QString &root = QStringLiteral("/proc"));
std::optional<Stat> stat(qint64 pid, const QString &root = QStringLiteral("/proc"));
// Start time of pid; none when it does not exist. The boot time is read once per run, since the
// kernel recomputes it from the wall clock and a clock step would otherwise move every answer.
std::optional<Timestamp> processStart(qint64 pid, const QString &root = QStringLiteral("/proc"));
// The time the system booted, on the same clock as processStart.
std::optional<Timestamp> bootTimestamp();
// The oldest process that matches; the one that started first is the program's main process
// when helpers of the same executable come and go beside it.
std::optional<Process> oldest(const std::function<bool(const Process &)> &matches,
                              const QString &root = QStringLiteral("/proc"));
// Every process whose stat line could be read.
QList<Stat> stats(const QString &root = QStringLiteral("/proc"));
// Whether pid has the file at path open (the same file: device and inode), or was started with it
// as an argument (absolute, a file: address, or relative to its working directory).
bool holdsFile(qint64 pid, const QString &path, const QString &root = QStringLiteral("/proc"));
// Whether some process still has device (e.g. "/dev/pts/3") as its controlling terminal.
bool terminalInUse(const QString &device, const QString &root = QStringLiteral("/proc"));

} // namespace ProcessTable
