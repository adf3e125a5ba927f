/*
 * Builds the sentences shown before and after removing a command or deleting a project, and when a
 * command is run twice. quoted wraps a name in curly quotes and listed joins quoted names with
 * commas and a final "and". runningJobTitles collects the titles of a project's commands that have
 * an entry in the job table.
 */
#include "jobs/JobNotices.h"

#include "model/ProjectRecords.h"

namespace {

QString quoted(const QString &text)
{
    return QStringLiteral("“%1”").arg(text);
}

// "“A”", "“A” and “B”", "“A”, “B” and “C”".
QString listed(const QStringList &names)
{
    QStringList shown;
    for (const QString &name : names)
        shown.append(quoted(name));
    // An empty list gives an empty string; one name is returned without separators.
    if (shown.size() < 2)
        return shown.value(0);
    const QString last = shown.takeLast();
    return shown.join(QStringLiteral(", ")) + QStringLiteral(" and ") + last;
}

} // namespace

namespace JobNotices {

QStringList runningJobTitles(const Project &project, const ManagedJobs &jobs)
{
    QStringList titles;
    for (const CommandItem &command : project.commands) {
        // Looked up by project and command id; the order follows the project's commands, not the
        // job table.
        if (jobs.jobs().contains(ManagedJobs::Key{project.id, command.id}))
            titles.append(command.title);
    }
    return titles;
}

QString removeQuestion(const QString &command)
{
    return QStringLiteral("Remove %1?").arg(quoted(command));
}

QString removeNotice()
{
    return QStringLiteral("Its background job is running and will be stopped.");
}

QString deleteQuestion(const QString &project)
{
    return QStringLiteral("Delete %1?").arg(quoted(project));
}

QString deleteNotice(const QStringList &jobs)
{
    if (jobs.isEmpty())
        return {};
    if (jobs.size() == 1)
        return QStringLiteral("Its running background job %1 will be stopped.").arg(quoted(jobs.front()));
    // Three jobs give "Its 3 running background jobs, “A”, “B” and “C”, will be stopped."
    return QStringLiteral("Its %1 running background jobs, %2, will be stopped.").arg(jobs.size()).arg(listed(jobs));
}

QString stoppedNotice(const QStringList &jobs)
{
    if (jobs.isEmpty())
        return {};
    if (jobs.size() == 1)
        return QStringLiteral("Its background job %1 was stopped.").arg(quoted(jobs.front()));
    return QStringLiteral("Its %1 background jobs, %2, were stopped.").arg(jobs.size()).arg(listed(jobs));
}

QString alreadyRunning(const QString &command)
{
    return QStringLiteral("%1 is already running").arg(command);
}

} // namespace JobNotices
