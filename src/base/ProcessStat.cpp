/*
 * Parses one /proc/<pid>/stat line: the pid is read before the first '(', the other fields are
 * split from after the last ')', and read() loads that line for a process from the given proc
 * root.
 */
#include "base/ProcessStat.h"

#include <QFile>
#include <QList>

namespace {
std::optional<qint64> number(const QByteArray &text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? std::optional<qint64>(value) : std::nullopt;
}
} // namespace

std::optional<ProcessStat> ProcessStat::parse(const QByteArray &line)
{
    const qsizetype open = line.indexOf('(');
    const qsizetype close = line.lastIndexOf(')');
    // A line needs something before '(' for the pid and a ')' at or after it.
    if (open <= 0 || close < open)
        return std::nullopt;
    const auto pid = number(line.left(open).trimmed());
    // Fields after the name start with field 3 (state).
    const QList<QByteArray> fields = line.mid(close + 1).simplified().split(' ');
    constexpr int first = 3;
    // Field n sits at index n - 3; a field past the end comes back empty, which the number and
    // state checks below reject.
    auto field = [&](int n) -> QByteArray { return n - first < fields.size() ? fields[n - first] : QByteArray(); };
    const QByteArray state = field(3);
    const auto parent = number(field(4));
    const auto group = number(field(5));
    const auto tty = number(field(7));
    bool ticksOk = false;
    const quint64 ticks = field(22).toULongLong(&ticksOk);
    if (!pid || state.isEmpty() || !parent || !group || !tty || !ticksOk)
        return std::nullopt;
    return ProcessStat{*pid, state.at(0), *parent, *group, *tty, ticks};
}

std::optional<ProcessStat> ProcessStat::read(qint64 pid, const QString &root)
{
    QFile file(root + QLatin1Char('/') + QString::number(pid) + QStringLiteral("/stat"));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return parse(file.readAll()); // /proc files report size 0; readAll reads to the end anyway
}
