#pragma once
// One /proc/<pid>/stat line taken apart. The command name sits in parentheses and may itself
// contain spaces and ')', so fields are counted from the last ')'.
#include <QByteArray>
#include <QString>
#include <QtGlobal>
#include <optional>

struct ProcessStat {
    qint64 pid = 0;
    char state = '?';       // field 3: R, S, T (stopped), Z (zombie)…
    qint64 parent = 0;      // field 4
    qint64 group = 0;       // field 5, the process group
    qint64 ttyNumber = 0;   // field 7, the kernel's encoded device number; 0 without a terminal
    quint64 startTicks = 0; // field 22, clock ticks after boot

    // None when the line is cut short or not a stat line.
    static std::optional<ProcessStat> parse(const QByteArray &line);
    // The live process; none when it does not exist. root is the proc mount, replaced in tests.
    static std::optional<ProcessStat> read(qint64 pid, const QString &root = QStringLiteral("/proc"));
};
