#include "platform/linux/HostPrograms.h"

#include "base/RegularFile.h"

// GIO names a struct member "signals", which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace {

struct Known {
    const char *name;
    const char *title; // as shown to the user
    HostProgram::Kind kind;
    QStringList processNames;
    QStringList beforeTarget; // file managers and browsers: flags that force a new window
    QStringList executeFlag;  // terminals: what comes before the command's own argv
};

const QList<Known> &knownPrograms()
{
    using K = HostProgram::Kind;
    static const QList<Known> programs = {
        {"pcmanfm", "PCManFM", K::fileManager, {"pcmanfm"}, {"--new-win"}, {}},
        {"nautilus", "Files", K::fileManager, {"nautilus"}, {"--new-window"}, {}},
        {"thunar", "Thunar", K::fileManager, {"thunar", "Thunar"}, {}, {}},
        {"dolphin", "Dolphin", K::fileManager, {"dolphin"}, {"--new-window"}, {}},
        {"nemo", "Nemo", K::fileManager, {"nemo"}, {}, {}},
        {"chromium", "Chromium", K::chromium, {"chromium"}, {"--new-window"}, {}},
        {"google-chrome", "Google Chrome", K::chromium, {"chrome"}, {"--new-window"}, {}},
        {"google-chrome-stable", "Google Chrome", K::chromium, {"chrome"}, {"--new-window"}, {}},
        {"brave-browser", "Brave", K::chromium, {"brave"}, {"--new-window"}, {}},
        // Debian's /usr/bin/firefox is a script that runs firefox-esr, which links to the binary;
        // other builds run firefox-bin. Any of them is the browser whichever name started it.
        {"firefox", "Firefox", K::firefox, {"firefox", "firefox-esr", "firefox-bin"}, {"--new-window"}, {}},
        {"firefox-esr", "Firefox", K::firefox, {"firefox-esr", "firefox", "firefox-bin"}, {"--new-window"}, {}},
        // gnome-terminal only asks gnome-terminal-server for the window and exits; the window and
        // its shell are the server's.
        {"gnome-terminal", "Terminal", K::terminal, {"gnome-terminal-server"}, {}, {"--"}},
        // A user may have Konsole run every window in one process; --separate keeps a window to
        // the process started for it, the one its window is found by.
        {"konsole", "Konsole", K::terminal, {"konsole"}, {}, {"--separate", "-e"}},
        {"xfce4-terminal", "Xfce Terminal", K::terminal, {"xfce4-terminal"}, {}, {"-x"}},
        {"xterm", "XTerm", K::terminal, {"xterm"}, {}, {"-e"}},
    };
    return programs;
}

const Known *find(const QString &name)
{
    for (const Known &program : knownPrograms()) {
        if (name == QLatin1String(program.name))
            return &program;
    }
    return nullptr;
}

// The desktop id ("pcmanfm.desktop") of the default handler, read by GIO from the same
// mimeapps.list files xdg-mime reads, in microseconds and without starting a shell script.
// scheme: a URI scheme ("http") rather than a MIME type.
QString defaultDesktopId(const char *type, bool scheme)
{
    GAppInfo *info =
        scheme ? g_app_info_get_default_for_uri_scheme(type) : g_app_info_get_default_for_type(type, FALSE);
    if (!info)
        return {};
    const char *id = g_app_info_get_id(info);
    const QString answer = id ? QString::fromUtf8(id) : QString();
    g_object_unref(info);
    return answer;
}

QString pathVariable()
{
    return qEnvironmentVariable("PATH", QStringLiteral("/usr/local/bin:/usr/bin:/bin"));
}

// The program a desktop id starts, by its base name ("pcmanfm.desktop" → "pcmanfm").
QString programOfDesktopId(const QString &desktopId)
{
    if (desktopId.isEmpty())
        return {};
    const QString file = HostPrograms::desktopEntryPath(desktopId);
    if (file.isEmpty())
        return {};
    // A desktop entry is a few kilobytes of text.
    const RegularFile::Contents entry = RegularFile::read(file, 1024 * 1024);
    if (!entry)
        return {};
    return QFileInfo(HostPrograms::desktopExecProgram(QString::fromUtf8(entry.bytes))).fileName();
}

} // namespace

QStringList HostProgram::openArguments(const QString &target) const
{
    const Known *program = find(name);
    QStringList arguments = program ? program->beforeTarget : QStringList();
    arguments.append(target);
    return arguments;
}

QStringList HostProgram::terminalArguments(const QStringList &command) const
{
    const Known *program = find(name);
    QStringList arguments = program ? program->executeFlag : QStringList{QStringLiteral("-e")};
    arguments.append(command);
    return arguments;
}

namespace HostPrograms {

namespace {
QStringList namesOf(HostProgram::Kind kind)
{
    QStringList names;
    for (const Known &program : knownPrograms()) {
        if (program.kind == kind)
            names.append(QLatin1String(program.name));
    }
    return names;
}
} // namespace

QStringList fileManagerNames()
{
    return namesOf(HostProgram::Kind::fileManager);
}
QStringList chromiumNames()
{
    return namesOf(HostProgram::Kind::chromium);
}
QStringList firefoxNames()
{
    return namesOf(HostProgram::Kind::firefox);
}
QStringList terminalNames()
{
    return namesOf(HostProgram::Kind::terminal);
}

std::optional<HostProgram> known(const QString &name)
{
    const Known *program = find(name);
    if (!program)
        return std::nullopt;
    HostProgram result;
    result.kind = program->kind;
    result.name = name;
    result.title = QString::fromUtf8(program->title);
    result.processNames = program->processNames;
    return result;
}

QString findOnPath(const QString &name, const QString &path)
{
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return {};
    for (const QString &folder : path.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        const QFileInfo candidate(QDir(folder).absoluteFilePath(name));
        if (candidate.isFile() && candidate.isExecutable())
            return candidate.absoluteFilePath();
    }
    return {};
}

QString desktopExecProgram(const QString &desktopEntry, const QString &group)
{
    const QString header = QLatin1Char('[') + group + QLatin1Char(']');
    bool inEntry = false;
    for (const QString &raw : desktopEntry.split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == header;
            continue;
        }
        if (!inEntry || !line.startsWith(QLatin1String("Exec=")))
            continue;
        const QString command = line.mid(5).trimmed();
        if (command.startsWith(QLatin1Char('"'))) {
            const qsizetype end = command.indexOf(QLatin1Char('"'), 1);
            return end > 0 ? command.mid(1, end - 1) : QString();
        }
        return command.section(QLatin1Char(' '), 0, 0, QString::SectionSkipEmpty);
    }
    return {};
}

QString desktopEntryPath(const QString &desktopId)
{
    if (desktopId.isEmpty() || desktopId.contains(QLatin1Char('/')))
        return {};
    return QStandardPaths::locate(QStandardPaths::ApplicationsLocation, desktopId);
}

bool showsOn(const QString &name, Display display)
{
    // Debian 12's PCManFM is built with GTK 2, which has no Wayland backend.
    return display == Display::x11 || name != QLatin1String("pcmanfm");
}

QStringList displayArguments(const HostProgram &program, Display display)
{
    if (display == Display::wayland && program.kind == HostProgram::Kind::chromium)
        return {QStringLiteral("--ozone-platform=wayland")};
    return {};
}

std::optional<HostProgram> firstInstalled(const QStringList &names, const QString &path, const QString &preferred,
                                          Display display)
{
    QStringList order = names;
    if (!preferred.isEmpty() && order.contains(preferred)) {
        order.removeAll(preferred);
        order.prepend(preferred);
    }
    for (const QString &name : order) {
        if (!showsOn(name, display))
            continue;
        auto program = known(name);
        const QString executable = findOnPath(name, path);
        if (program && !executable.isEmpty()) {
            program->executable = executable;
            return program;
        }
    }
    return std::nullopt;
}

QString defaultFileManagerName()
{
    return programOfDesktopId(defaultDesktopId("inode/directory", false));
}

std::optional<HostProgram> fileManager(Display display)
{
    return firstInstalled(fileManagerNames(), pathVariable(), defaultFileManagerName(), display);
}

std::optional<HostProgram> chromium()
{
    return firstInstalled(chromiumNames(), pathVariable());
}

std::optional<HostProgram> firefox()
{
    return firstInstalled(firefoxNames(), pathVariable());
}

std::optional<HostProgram> terminal()
{
    return terminal(pathVariable());
}

std::optional<HostProgram> terminal(const QString &path)
{
    // Debian's alternative: the terminal the administrator chose, driven by its own flags.
    const QString alternative = findOnPath(QStringLiteral("x-terminal-emulator"), path);
    if (!alternative.isEmpty()) {
        const QString chosen = QFileInfo(QFileInfo(alternative).canonicalFilePath()).fileName();
        // Debian installs some terminals as "<name>.wrapper" behind the alternative.
        const QString name = chosen.section(QLatin1Char('.'), 0, 0);
        if (auto program = firstInstalled({name}, path))
            return program;
    }
    return firstInstalled(terminalNames(), path);
}

std::optional<HostProgram::Kind> defaultBrowserKind()
{
    const QString program = programOfDesktopId(defaultDesktopId("http", true));
    const auto family = known(program);
    if (!family || (family->kind != HostProgram::Kind::chromium && family->kind != HostProgram::Kind::firefox))
        return std::nullopt;
    return family->kind;
}

} // namespace HostPrograms
