#pragma once
// Which installed program serves each host role, and how to start it.
#include <QString>
#include <QStringList>
#include <optional>

struct HostProgram {
    enum class Kind { fileManager, chromium, firefox, terminal };

    Kind kind = Kind::fileManager;
    QString name;       // the known program it is ("pcmanfm", "google-chrome", "xterm"…)
    QString title;      // its name as the user knows it ("PCManFM", "Google Chrome", "XTerm"…)
    QString executable; // absolute path found on PATH
    // Base names of the running program's executable as /proc shows it; a launcher script such
    // as /usr/bin/chromium execs a binary with another path.
    QStringList processNames;

    // argv (without the executable) to open target in a new window: a folder for a file manager,
    // an address for a browser. A terminal takes a command instead: see terminalArguments().
    QStringList openArguments(const QString &target) const;
    // argv (without the executable) that makes a terminal run program with its arguments, each
    // one reaching the program as one element, never split again by a shell.
    QStringList terminalArguments(const QStringList &command) const;
};

namespace HostPrograms {

// The window system a program is to show its windows on.
enum class Display { x11, wayland };

// The known programs of each role, in the order they are preferred.
QStringList fileManagerNames();
QStringList chromiumNames();
QStringList firefoxNames();
QStringList terminalNames();

// Description of a known program by its name, or none for a name we do not know how to drive.
std::optional<HostProgram> known(const QString &name);

// An executable called name on path (a PATH-style list), as an absolute path, or "".
QString findOnPath(const QString &name, const QString &path);
// The program the Exec= line of group in a desktop entry (or a file of the same form, such as a
// D-Bus activation file) starts: its first word, quotes removed; "" when there is none.
QString desktopExecProgram(const QString &desktopEntry, const QString &group = QStringLiteral("Desktop Entry"));
// Where a desktop entry id ("pcmanfm.desktop") is installed, searching the XDG data folders.
QString desktopEntryPath(const QString &desktopId);

// Whether the known program called name can show a window on display at all.
bool showsOn(const QString &name, Display display);
// Flags program needs to show its windows natively on display, where it would not choose that
// by itself (Chromium in Debian 12 stays on X11 through XWayland, where Wayland windows are
// told apart less well).
QStringList displayArguments(const HostProgram &program, Display display);

// The first installed of names whose known description exists and that shows on display;
// preferred (a desktop id's program) comes first when it is one of them.
std::optional<HostProgram> firstInstalled(const QStringList &names, const QString &path, const QString &preferred = {},
                                          Display display = Display::x11);

// The live choices, from PATH and the desktop's defaults (mimeapps.list, read through GIO).
std::optional<HostProgram> fileManager(Display display = Display::x11);
std::optional<HostProgram> chromium();
std::optional<HostProgram> firefox();
std::optional<HostProgram> terminal();
// The terminal terminal() picks, looked for on path (a PATH-style list).
std::optional<HostProgram> terminal(const QString &path);
// The program name of the default handler of folders ("pcmanfm"), or "".
QString defaultFileManagerName();
// The kind of the system's default browser (the http handler), when it is a program we know.
std::optional<HostProgram::Kind> defaultBrowserKind();

} // namespace HostPrograms
