#pragma once
// The folder a terminal window is "in": the working directory of the job in the foreground of
// the shell that the terminal's process runs. Reads /proc only, so it is safe from any thread.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

namespace TerminalDirectory {

// Field 8 of a /proc/<pid>/stat line, the foreground process group of the process's terminal
// (-1 without one); none when the line is not a stat line.
std::optional<qint64> foregroundGroup(const QByteArray &statLine);

// The folder of the foreground job on the one terminal among terminalPid's children (the
// terminal the terminal program was itself started from does not count). None when
// the children use no terminal or several (a terminal that serves many windows from one process
// cannot tell which is which), and when the folder is no candidate (see workingDirectory).
std::optional<QString> ofTerminal(qint64 terminalPid, const QString &root = QStringLiteral("/proc"));

// The folders of the foreground jobs on every terminal among terminalPid's children (every tab and
// window of a terminal that serves many from one process), each once, in terminal order; the
// folders that are no candidate are left out.
QStringList ofEveryTerminal(qint64 terminalPid, const QString &root = QStringLiteral("/proc"));

// The working directory of pid. None when it cannot be read, was deleted, is not valid UTF-8,
// has a line break, is longer than a path may be, or is the home folder or the root (where any
// shell starts: it says nothing about what the user works on).
std::optional<QString> workingDirectory(qint64 pid, const QString &root = QStringLiteral("/proc"));

} // namespace TerminalDirectory
