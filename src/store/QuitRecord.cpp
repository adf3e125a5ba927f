/*
 * Keeps a JSON record of the background jobs that quitting stopped, beside the library, and turns
 * it into each affected project's session feedback line on the next run. The constructor reads the
 * file into m_entries and calls showLines, which runs again whenever the projects change.
 * forgetReplaced drops a project's entry once the store's feedback for it no longer matches the
 * line this class put there. recordRunningJobs merges the live job table into the entries at quit
 * and sets m_ending, after which neither showLines nor forgetReplaced changes anything. Each
 * change to the entries is written through write, which deletes the file once nothing is left.
 */
#include "store/QuitRecord.h"

#include "BundleInfo.h"
#include "base/RegularFile.h"
#include "jobs/ManagedJobs.h"
#include "model/Uuid.h"
#include "store/AppStore.h"
#include "store/StoreLogging.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>

#include <algorithm>

namespace {

// "A", "A and B", "A, B and C".
QString listed(const QStringList &names)
{
    // No names give an empty string and one name gives that name. Otherwise all but the last are
    // joined with commas and the last is added after " and ", so ["A", "B", "C"] gives "A, B" + "
    // and C".
    if (names.size() < 2)
        return names.value(0);
    return QStringList(names.mid(0, names.size() - 1)).join(QStringLiteral(", ")) + QStringLiteral(" and ") +
           names.back();
}

// A linear search by id that returns null once the command has left the shelf. The pointer points
// into project.commands, so it is only valid while that project stays unchanged.
const CommandItem *commandOf(const Project &project, const QUuid &id)
{
    const auto it = std::find_if(project.commands.begin(), project.commands.end(),
                                 [&](const CommandItem &command) { return command.id == id; });
    return it == project.commands.end() ? nullptr : &*it;
}

} // namespace

QString QuitRecord::location(const QString &libraryPath)
{
    // Uses the folder of the library, so "/x/lib.json" gives "/x/stopped-at-quit.json".
    return QFileInfo(libraryPath).absolutePath() + QStringLiteral("/stopped-at-quit.json");
}

QuitRecord::Entries QuitRecord::read(const QString &path)
{
    // Reads at most maximumBytes and refuses symbolic links. A missing file is the usual case when
    // nothing was stopped, so only other failures are logged.
    const RegularFile::Contents contents = RegularFile::read(path, maximumBytes, RegularFile::Links::refuse);
    if (!contents) {
        if (contents.outcome != RegularFile::Outcome::missing)
            qCWarning(lcStore) << "ignoring the record of jobs stopped at quit" << path
                               << "(not a readable plain file)";
        return {};
    }
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(contents.bytes, &error);
    // A parse error or a top level that is not an object drops the whole file, and the result is
    // empty entries.
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qCWarning(lcStore) << "ignoring the damaged record of jobs stopped at quit" << path << error.errorString();
        return {};
    }
    Entries entries;
    // A missing "projects" key reads as an empty array, which gives empty entries.
    for (const QJsonValue &value : document.object().value(QLatin1String("projects")).toArray()) {
        const QJsonObject record = value.toObject();
        const std::optional<QUuid> project = Uuid::parse(record.value(QLatin1String("project")).toString());
        // A record whose project id does not parse is skipped, and the rest of the file still
        // counts.
        if (!project)
            continue;
        std::vector<StoppedJob> jobs;
        for (const QJsonValue &jobValue : record.value(QLatin1String("jobs")).toArray()) {
            const QJsonObject job = jobValue.toObject();
            const std::optional<QUuid> command = Uuid::parse(job.value(QLatin1String("command")).toString());
            const QString name = job.value(QLatin1String("name")).toString();
            // A job is kept only when it has a parseable command id and a non-empty name. A
            // project left with no such jobs is not stored, so entries never hold an empty vector.
            if (command && !name.isEmpty())
                jobs.push_back(StoppedJob{*command, name});
        }
        if (!jobs.empty())
            entries[*project] = std::move(jobs);
    }
    return entries;
}

bool QuitRecord::write(const QString &path, const Entries &entries)
{
    // With nothing to record, the file is removed. The result is true when the file was already
    // absent or the removal worked.
    if (entries.empty())
        return !QFileInfo::exists(path) || QFile::remove(path);
    QJsonArray projects;
    for (const auto &[project, jobs] : entries) {
        QJsonArray stopped;
        for (const StoppedJob &job : jobs)
            stopped.append(
                QJsonObject{{QLatin1String("command"), Uuid::text(job.command)}, {QLatin1String("name"), job.name}});
        projects.append(QJsonObject{{QLatin1String("project"), Uuid::text(project)}, {QLatin1String("jobs"), stopped}});
    }
    // Map order puts the projects in QUuid order, so the same entries always give the same bytes.
    const QByteArray bytes = QJsonDocument(QJsonObject{{QLatin1String("projects"), projects}}).toJson();

    // The result of mkpath is not checked: a folder that could not be made shows up as a failed
    // open below.
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile writes to a temporary file and replaces path only on commit, so a failed write
    // leaves the earlier record in place.
    QSaveFile file(path);
    // Job titles may say what the user works on: only the user reads them.
    if (!file.open(QIODevice::WriteOnly) || !file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        file.write(bytes) != bytes.size() || !file.commit()) {
        qCWarning(lcStore) << "cannot write the record of jobs stopped at quit" << path << file.errorString();
        return false;
    }
    return true;
}

// Example: the shelf holds X (runOnRestore) then Y (not), and the jobs are Y "build", X "server"
// and a gone command Z "old". The order is then server, build, old. That gives all=3,
// restarting=[server] and byHand=[build], so the mixed form is built below.
QString QuitRecord::feedbackLine(const Project &project, const std::vector<StoppedJob> &jobs)
{
    // Shelf order first; a command that has left the shelf since comes last.
    std::vector<const StoppedJob *> ordered;
    for (const CommandItem &command : project.commands) {
        for (const StoppedJob &job : jobs) {
            if (job.command == command.id)
                ordered.push_back(&job);
        }
    }
    for (const StoppedJob &job : jobs) {
        if (!commandOf(project, job.command))
            ordered.push_back(&job);
    }

    QStringList all;
    QStringList restarting;
    QStringList byHand;
    for (const StoppedJob *job : ordered) {
        all.append(job->name);
        // A job whose command is gone counts in all but in neither list, so once one is present
        // neither of the "everyone" wordings below can apply.
        if (const CommandItem *command = commandOf(project, job->command))
            (command->runOnRestore ? restarting : byHand).append(job->name);
    }
    // Empty only when jobs was empty.
    if (all.isEmpty())
        return {};

    const QString stopped = QStringLiteral("%1 %2 stopped when %3 quit")
                                .arg(listed(all), all.size() == 1 ? QStringLiteral("was") : QStringLiteral("were"),
                                     BundleInfo::productName());
    const bool one = all.size() == 1;
    if (restarting.size() == all.size())
        return stopped +
               (one ? QStringLiteral("; it starts again on resume.") : QStringLiteral("; they start again on resume."));
    if (byHand.size() == all.size())
        return stopped + (one ? QStringLiteral("; run it from the shelf when you need it.")
                              : QStringLiteral("; run them from the shelf when you need them."));

    // For the example above: "server, build and old were stopped when P quit. server starts again
    // on resume. Run build from the shelf when you need it."
    QString line = stopped + QLatin1Char('.');
    if (!restarting.isEmpty())
        line +=
            QStringLiteral(" %1 %2 again on resume.")
                .arg(listed(restarting), restarting.size() == 1 ? QStringLiteral("starts") : QStringLiteral("start"));
    if (!byHand.isEmpty())
        line += QStringLiteral(" Run %1 from the shelf when you need %2.")
                    .arg(listed(byHand), byHand.size() == 1 ? QStringLiteral("it") : QStringLiteral("them"));
    return line;
}

// m_entries is filled in the initializer list from m_path, which the header declares before it.
// showLines runs at once, so the lines appear before any store signal.
QuitRecord::QuitRecord(AppStore *store, QString path, QObject *parent)
    : QObject(parent), m_store(store), m_path(std::move(path)), m_entries(read(m_path))
{
    showLines();
    // showLines records each line in m_shown before it sets the store's feedback. So if that
    // change emits sessionFeedbackChanged, forgetReplaced finds the lines matching and keeps them.
    connect(m_store, &AppStore::sessionFeedbackChanged, this, &QuitRecord::forgetReplaced);
    connect(m_store, &AppStore::projectsChanged, this, &QuitRecord::showLines);
}

void QuitRecord::recordRunningJobs()
{
    bool changed = false;
    // Each job in the table is merged into its project's entry, which operator[] creates when
    // needed. A job with a known command takes the new name, and a new command is appended. An
    // empty title is stored as "A background job".
    for (const auto &[key, job] : m_store->jobs().jobs()) {
        std::vector<StoppedJob> &jobs = m_entries[key.project];
        const auto known = std::find_if(jobs.begin(), jobs.end(),
                                        [&key](const StoppedJob &stopped) { return stopped.command == key.command; });
        const QString name = job.name.isEmpty() ? QStringLiteral("A background job") : job.name;
        if (known == jobs.end())
            jobs.push_back(StoppedJob{key.command, name});
        else
            known->name = name;
        // Set for every job, even one whose name did not change, so any running job leads to a
        // save.
        changed = true;
    }
    // The lines are news for the next run; this one is ending.
    m_ending = true;
    if (changed)
        save();
}

void QuitRecord::showLines()
{
    if (m_ending)
        return;
    bool forgot = false;
    // Edits a copy and hands it back once at the end, and only when it differs, so the store sees
    // at most one change.
    std::map<QUuid, QString> feedback = m_store->sessionFeedback();
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        const Project *project = m_store->project(it->first);
        // When the library is readable, a recorded project that is not in it has been deleted, so
        // its entry and shown line are dropped and the file is saved.
        if (!project) {
            // A library that could not be read has no projects yet; only a readable one lost this one.
            if (!m_store->libraryUnavailable()) {
                m_shown.erase(it->first);
                it = m_entries.erase(it);
                forgot = true;
                continue;
            }
            ++it;
            continue;
        }
        const QString line = feedbackLine(*project, it->second);
        const auto shown = m_shown.find(it->first);
        const auto current = feedback.find(it->first);
        // First shown, or still showing an earlier wording of the same news (a title changed).
        const bool ours = shown == m_shown.end() ? current == feedback.end() || current->second.isEmpty()
                                                 : current != feedback.end() && current->second == shown->second;
        if (ours) {
            m_shown[it->first] = line;
            feedback[it->first] = line;
        }
        ++it;
    }
    // Compares with the store's current feedback so that an unchanged result does not trigger a
    // needless update.
    if (feedback != m_store->sessionFeedback())
        m_store->setSessionFeedback(std::move(feedback));
    if (forgot)
        save();
}

void QuitRecord::forgetReplaced()
{
    if (m_ending)
        return;
    bool forgot = false;
    const std::map<QUuid, QString> &feedback = m_store->sessionFeedback();
    // Only projects whose line was actually shown are checked. Entries still waiting for their
    // project are kept.
    for (auto it = m_shown.begin(); it != m_shown.end();) {
        const auto current = feedback.find(it->first);
        if (current != feedback.end() && current->second == it->second) {
            ++it;
            continue;
        }
        // Something newer about this project (its resume, above all) took the line's place.
        m_entries.erase(it->first);
        it = m_shown.erase(it);
        forgot = true;
    }
    if (forgot)
        save();
}

void QuitRecord::save()
{
    // The result is ignored here; write has already logged a warning on failure.
    write(m_path, m_entries);
}
