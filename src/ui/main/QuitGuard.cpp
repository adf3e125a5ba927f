/*
 * Decides whether the application may quit now. mayQuit puts the running-jobs question first and
 * only then hands over to the store's own check, and it stops at the first refusal. jobsQuestion
 * turns the jobs table into that question: it places each job by its project and shelf position,
 * sorts the jobs, adds a project name wherever two jobs share a title, and joins them into one
 * sentence.
 */
#include "ui/main/QuitGuard.h"

#include "jobs/ManagedJobs.h"
#include "ports/UserPrompts.h"
#include "store/AppStore.h"

#include <QStringList>

#include <algorithm>
#include <map>
#include <tuple>

bool QuitGuard::mayQuit()
{
    if (!store)
        return true;
    // The jobs first: answering it is cheap, and a failed save is only worth asking about once the
    // user still wants to quit.
    if (const auto question = jobsQuestion(*store)) {
        UserPrompts *prompts = store->services().prompts;
        // A missing prompts service counts as Keep Working, so jobs are never stopped without the
        // user being asked.
        if (!prompts ||
            prompts->askStopJobsAndQuit(question->first, question->second) != UserPrompts::JobsChoice::stopJobsAndQuit)
            return false;
    }
    return store->canQuit();
}

std::optional<std::pair<QString, QString>> QuitGuard::jobsQuestion(AppStore &store)
{
    const auto &table = store.jobs().jobs();
    if (table.empty())
        return std::nullopt;

    // In the order the user sees them: projects as listed, commands as on their shelf.
    struct Named {
        size_t project;
        size_t command;
        QString name;
        QString projectName;
    };
    std::vector<Named> named;
    const std::vector<Project> &projects = store.projects();
    for (const auto &[key, job] : table) {
        // The project index starts at projects.size(), so a job whose project is no longer listed
        // sorts after every listed project and gets no project name.
        Named entry{projects.size(), 0, job.name, QString()};
        for (size_t p = 0; p < projects.size(); ++p) {
            if (projects[p].id != key.project)
                continue;
            entry.project = p;
            entry.projectName = projects[p].name;
            const auto &commands = projects[p].commands;
            // find_if gives end() for a command that is not on the shelf, so the index becomes
            // commands.size() and that job sorts after the project's listed commands.
            entry.command = size_t(std::find_if(commands.begin(), commands.end(),
                                                [&](const CommandItem &command) { return command.id == key.command; }) -
                                   commands.begin());
        }
        if (entry.name.isEmpty())
            entry.name = QStringLiteral("A background job");
        named.push_back(std::move(entry));
    }
    std::sort(named.begin(), named.end(), [](const Named &a, const Named &b) {
        // Jobs at the same place fall back to name order, so the list comes out the same each
        // time.
        return std::tie(a.project, a.command, a.name) < std::tie(b.project, b.command, b.name);
    });

    // Two jobs of the same title (one per project) are told apart by their project.
    std::map<QString, int> uses;
    for (const Named &entry : named)
        ++uses[entry.name];
    QStringList names;
    for (const Named &entry : named) {
        // A repeated title gets its project, e.g. two "Watcher" jobs become "Watcher (Site)" and
        // "Watcher (API)"; a title used once, or one without a listed project, stays bare.
        names.append(uses[entry.name] > 1 && !entry.projectName.isEmpty()
                         ? QStringLiteral("%1 (%2)").arg(entry.name, entry.projectName)
                         : entry.name);
    }
    // Three names A, B and C become "A, B and C", two become "A and B", and one stays as it is;
    // names is never empty here because an empty table returned earlier.
    const QString listed = names.size() < 2 ? names.value(0)
                                            : QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) +
                                                  QStringLiteral(" and ") + names.back();
    const qsizetype count = names.size();
    return std::pair{count == 1 ? QStringLiteral("Quit and stop 1 background job?")
                                : QStringLiteral("Quit and stop %1 background jobs?").arg(count),
                     QStringLiteral("%1 will be stopped.").arg(listed)};
}
