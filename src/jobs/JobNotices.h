#pragma once
// What the questions before removing a command or deleting a project say about the background
// jobs that would be stopped, and what Run says about a job that already runs.
#include "jobs/ManagedJobs.h"

#include <QString>
#include <QStringList>

struct Project;

namespace JobNotices {

// The titles of the project's commands that have a job (running or suspended), in shelf order.
QStringList runningJobTitles(const Project &project, const ManagedJobs &jobs);

// "Remove “Dev server”?"
QString removeQuestion(const QString &command);
// "Its background job is running and will be stopped."
QString removeNotice();
// "Delete “Web”?"
QString deleteQuestion(const QString &project);
// Names each job: "Its running background job “Dev server” will be stopped." or
// "Its 2 running background jobs, “Dev server” and “Watch”, will be stopped."
QString deleteNotice(const QStringList &jobs);
// After the fact: "Its background job “Dev server” was stopped." or
// "Its 2 background jobs, “Dev server” and “Watch”, were stopped."; "" for none.
QString stoppedNotice(const QStringList &jobs);
// "Dev server is already running"
QString alreadyRunning(const QString &command);

} // namespace JobNotices
