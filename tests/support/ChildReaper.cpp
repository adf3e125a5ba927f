/*
 * Makes the test process a subreaper and collects its children. children() scans /proc for
 * processes whose parent is this one, and collectEnded reaps the ended ones without blocking.
 * reapAll repeats both, optionally killing survivors, until waitid reports no child or the
 * deadline passes. adopt has to come first, or orphaned grandchildren go to init and never show up
 * here.
 */
#include "support/ChildReaper.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QThread>

#include <csignal>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace ChildReaper {

bool adopt()
{
    return ::prctl(PR_SET_CHILD_SUBREAPER, 1) == 0;
}

bool hasChildren()
{
    siginfo_t info{};
    // WNOWAIT leaves any ended child collectable, so the check reaps nothing. With no child at
    // all, waitid fails, and that counts as false.
    return ::waitid(P_ALL, 0, &info, WEXITED | WNOHANG | WNOWAIT) == 0;
}

QList<ProcessStat> children()
{
    QList<ProcessStat> found;
    const QStringList names = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &name : names) {
        bool number = false;
        const qint64 pid = name.toLongLong(&number);
        if (!number)
            continue;
        // A pid whose stat gives nothing is skipped.
        if (const auto stat = ProcessStat::read(pid); stat && stat->parent == ::getpid())
            found.append(*stat);
    }
    return found;
}

void collectEnded()
{
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
}

bool reapAll(std::chrono::milliseconds limit, Running running)
{
    QDeadlineTimer deadline(limit);
    while (true) {
        if (running == Running::killed) {
            for (const ProcessStat &child : children()) {
                // Zombies are already dead; collectEnded reaps them instead.
                if (child.state != 'Z') {
                    // Never our own group: a child that shares it would take the test down too.
                    if (pid_t(child.group) != ::getpgrp())
                        ::kill(-pid_t(child.group), SIGKILL);
                    ::kill(pid_t(child.pid), SIGKILL);
                }
            }
        }
        collectEnded();
        // Checked after collecting, so true means not even an ended child remains.
        if (!hasChildren())
            return true;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
}

} // namespace ChildReaper
