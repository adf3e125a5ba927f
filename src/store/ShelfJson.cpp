/*
 * Turns a project's shelf into one compact JSON object for scripts. Each item is built by `item`
 * with the shared keys and a default job of "none", and then given the keys of its kind. Items are
 * listed by kind in a fixed order: folders, links, commands, documents, clips. A command's job
 * changes from "none" only when the given job table holds its id. Nothing is read beyond the
 * project, the break flag and that table.
 */
#include "store/ShelfJson.h"

#include "model/JsonWriter.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// An absent value becomes JSON null, so the key is still written and scripts can count on it.
QJsonValue optionalText(const std::optional<QString> &text)
{
    return text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
}

QString idText(const QUuid &id)
{
    return id.toString(QUuid::WithoutBraces);
}

// Builds the keys every kind shares. "job" starts as "none" and is overwritten only for commands
// that the job table knows.
QJsonObject item(const QUuid &id, const char *kind, const QString &title, const QString &value)
{
    return QJsonObject{{QStringLiteral("id"), idText(id)},
                       {QStringLiteral("kind"), QLatin1String(kind)},
                       {QStringLiteral("title"), title},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("job"), QStringLiteral("none")}};
}

// The spot as the library stores it.
QJsonValue spotValue(const std::optional<DocumentSpot> &spot)
{
    if (!spot)
        return QJsonValue::Null;
    JsonWriter writer;
    Json::write(writer, *spot);
    // The spot is written with the library's own writer and parsed back, so this key has the same
    // shape as the library file. Bytes that do not parse as a JSON object would give an empty
    // object.
    return QJsonDocument::fromJson(writer.take()).object();
}

} // namespace

QByteArray ShelfJson::write(const Project &project, bool onBreak, const JobStates &jobs)
{
    QJsonArray items;
    for (const FolderItem &folder : project.folders)
        items.append(item(folder.id, "folder", folder.name, folder.path));
    for (const LinkItem &link : project.links) {
        QJsonObject object = item(link.id, "link", link.title, link.url);
        object.insert(QStringLiteral("browser"), optionalText(link.browser));
        object.insert(QStringLiteral("openOnResume"), link.opensOnResume());
        items.append(object);
    }
    for (const CommandItem &command : project.commands) {
        QJsonObject object = item(command.id, "command", command.title, command.command);
        object.insert(QStringLiteral("workingDirectory"), optionalText(command.workingDirectory));
        object.insert(QStringLiteral("background"), command.isManagedJob());
        object.insert(QStringLiteral("suspendOnPause"), command.suspendsOnPause());
        object.insert(QStringLiteral("runOnResume"), command.runOnRestore);
        // A command missing from the table keeps "none". One that is present gets "suspended" when
        // its flag is true, else "running".
        const auto job = jobs.find(command.id);
        if (job != jobs.end())
            object.insert(QStringLiteral("job"), job->second ? QStringLiteral("suspended") : QStringLiteral("running"));
        items.append(object);
    }
    for (const DocumentItem &document : project.documents) {
        QJsonObject object = item(document.id, "document", document.name, document.path);
        object.insert(QStringLiteral("spot"), spotValue(document.spot));
        items.append(object);
    }
    for (const ClipboardClip &clip : project.clips) {
        // A clip has no title of its own: its first line stands for it.
        const QString firstLine = clip.text.section(u'\n', 0, 0);
        items.append(item(clip.id, "clip", firstLine, clip.text));
    }
    const QJsonObject shelf{{QStringLiteral("id"), idText(project.id)},
                            {QStringLiteral("name"), project.name},
                            {QStringLiteral("subtitle"), project.subtitle},
                            {QStringLiteral("active"), project.continuity && project.continuity->active},
                            {QStringLiteral("onBreak"), onBreak},
                            {QStringLiteral("focusNote"), project.focusNote},
                            {QStringLiteral("items"), items}};
    // Compact output keeps the whole object on one line, as the header promises to scripts.
    return QJsonDocument(shelf).toJson(QJsonDocument::Compact);
}
