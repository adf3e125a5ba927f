/*
 * Sets up a throwaway session for running the executable named by CORVANE_EXECUTABLE as a separate
 * process. The constructor lays out home, XDG and runtime folders under a temporary folder,
 * optionally writes the library, starts dbus-daemon and reads its address from standard output. It
 * then builds an environment naming all of these, which corvane() uses for each run. copies()
 * finds running instances by executable and bus address, and the destructor ends those before
 * stopping the bus.
 */
#pragma once
// A desktop session of its own where no Corvane runs yet: a session bus, a home holding the given
// library, and a runtime folder. Ends every copy of Corvane that came up on its bus, and the bus.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <optional>

class PrivateSession {
public:
    // library: the bytes of shelf.json; none leaves the library unwritten.
    explicit PrivateSession(const std::optional<QByteArray> &library)
    {
        for (const char *folder : {"/.local/share/Corvane", "/.config", "/.cache", "/.local/state", "/runtime"})
            QDir().mkpath(m_home.path() + QLatin1String(folder));
        // The runtime folder is made accessible to its owner only, as XDG_RUNTIME_DIR is expected
        // to be.
        QFile::setPermissions(m_home.path() + QStringLiteral("/runtime"),
                              QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QFile file(libraryPath());
        // With no library, or when the file cannot be opened, no shelf.json is written.
        if (library && file.open(QIODevice::WriteOnly))
            file.write(*library);
        // --print-address=1 sends the bus address to standard output, where m_bus can read it.
        m_bus.start(QStringLiteral("dbus-daemon"),
                    {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
        // Waits up to 5 seconds for the start and 10 seconds for a whole line. When either fails,
        // m_address stays empty and ready() is false.
        if (m_bus.waitForStarted(5000) && QTest::qWaitFor([&] { return m_bus.canReadLine(); }, 10000))
            m_address = QString::fromUtf8(m_bus.readLine()).trimmed();
        m_environment = QProcessEnvironment::systemEnvironment();
        // Inserted even when empty, so the programs never fall back to the inherited bus address.
        m_environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), m_address);
        m_environment.insert(QStringLiteral("HOME"), m_home.path());
        m_environment.insert(QStringLiteral("XDG_DATA_HOME"), m_home.path() + QStringLiteral("/.local/share"));
        m_environment.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.path() + QStringLiteral("/.config"));
        m_environment.insert(QStringLiteral("XDG_CACHE_HOME"), m_home.path() + QStringLiteral("/.cache"));
        m_environment.insert(QStringLiteral("XDG_STATE_HOME"), m_home.path() + QStringLiteral("/.local/state"));
        m_environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_home.path() + QStringLiteral("/runtime"));
    }

    ~PrivateSession()
    {
        // SIGTERM first, then up to 20 seconds for every copy to leave /proc, and SIGKILL only for
        // those still there.
        for (const pid_t pid : copies())
            ::kill(pid, SIGTERM);
        if (!QTest::qWaitFor([&] { return copies().isEmpty(); }, 20000)) {
            for (const pid_t pid : copies())
                ::kill(pid, SIGKILL);
        }
        m_bus.terminate();
        m_bus.waitForFinished(5000);
    }

    PrivateSession(const PrivateSession &) = delete;
    PrivateSession &operator=(const PrivateSession &) = delete;

    bool ready() const { return !m_address.isEmpty(); }
    QString home() const { return m_home.path(); }
    QString libraryPath() const { return m_home.path() + QStringLiteral("/.local/share/Corvane/shelf.json"); }
    QProcessEnvironment &environment() { return m_environment; }

    // The processes of the Corvane executable on this session's bus.
    QList<pid_t> copies() const
    {
        QList<pid_t> found;
        // Matched against whole NUL-separated entries of environ, so a bus address that merely
        // starts the same way does not match.
        const QByteArray marker = "DBUS_SESSION_BUS_ADDRESS=" + m_address.toUtf8();
        // Comparing canonical paths makes a symlinked path still equal /proc/pid/exe. A process
        // whose exe cannot be resolved gives a different path and is skipped.
        const QString executable = QFileInfo(QStringLiteral(CORVANE_EXECUTABLE)).canonicalFilePath();
        for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            bool numeric = false;
            const auto pid = pid_t(entry.toInt(&numeric));
            if (!numeric || QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() != executable)
                continue;
            QFile variables(QStringLiteral("/proc/%1/environ").arg(pid));
            if (variables.open(QIODevice::ReadOnly) && variables.readAll().split('\0').contains(marker))
                found.append(pid);
        }
        return found;
    }

    // Runs `corvane arguments…` in this session; exit code and standard output.
    std::pair<int, QString> corvane(const QStringList &arguments)
    {
        QProcess process;
        process.setProcessEnvironment(m_environment);
        process.start(QStringLiteral(CORVANE_EXECUTABLE), arguments);
        // On timeout the result is -1 with whatever the program wrote to standard error so far.
        if (!process.waitForFinished(60000))
            return {-1, QString::fromUtf8(process.readAllStandardError())};
        const QString errors = QString::fromUtf8(process.readAllStandardError());
        // A nonzero exit code comes with standard error instead of standard output.
        return {process.exitCode(),
                process.exitCode() == 0 ? QString::fromUtf8(process.readAllStandardOutput()) : errors};
    }

private:
    QTemporaryDir m_home;
    QProcess m_bus;
    QString m_address;
    QProcessEnvironment m_environment;
};
