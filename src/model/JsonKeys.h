#pragma once
// The key names of every record's JSON form, one namespace per record, shared by the reader and
// the writer so a key has one spelling. Each record's keys are listed in the order the writer
// must put them (QJsonObject's sorted order).
#include <QString>

namespace Keys {

namespace Suggestion {
inline constexpr QLatin1StringView browser{"browser"};
inline constexpr QLatin1StringView kind{"kind"};
inline constexpr QLatin1StringView reason{"reason"};
inline constexpr QLatin1StringView title{"title"};
inline constexpr QLatin1StringView value{"value"};
} // namespace Suggestion

namespace Checkpoint {
inline constexpr QLatin1StringView date{"date"};
inline constexpr QLatin1StringView documents{"documents"};
inline constexpr QLatin1StringView focus{"focus"};
inline constexpr QLatin1StringView folders{"folders"};
inline constexpr QLatin1StringView lastAction{"lastAction"};
inline constexpr QLatin1StringView repositories{"repositories"};
inline constexpr QLatin1StringView tabs{"tabs"};
} // namespace Checkpoint

namespace ReturnMarker {
inline constexpr QLatin1StringView note{"note"};
inline constexpr QLatin1StringView pending{"pending"};
inline constexpr QLatin1StringView target{"target"};
} // namespace ReturnMarker

namespace ManagedWindow {
inline constexpr QLatin1StringView folderPath{"folderPath"};
inline constexpr QLatin1StringView host{"host"};
inline constexpr QLatin1StringView identifier{"identifier"};
inline constexpr QLatin1StringView launch{"launch"};
inline constexpr QLatin1StringView owner{"owner"};
inline constexpr QLatin1StringView parked{"parked"};
inline constexpr QLatin1StringView resource{"resource"};
} // namespace ManagedWindow

namespace WindowOwner {
inline constexpr QLatin1StringView pid{"pid"};
inline constexpr QLatin1StringView started{"started"};
} // namespace WindowOwner

namespace Continuity {
inline constexpr QLatin1StringView active{"active"};
inline constexpr QLatin1StringView checkpoint{"checkpoint"};
inline constexpr QLatin1StringView dismissed{"dismissed"};
inline constexpr QLatin1StringView lastAction{"lastAction"};
inline constexpr QLatin1StringView lastWorkID{"lastWorkID"};
inline constexpr QLatin1StringView learning{"learning"};
inline constexpr QLatin1StringView returnMarker{"returnMarker"};
inline constexpr QLatin1StringView sightings{"sightings"};
inline constexpr QLatin1StringView suggestions{"suggestions"};
inline constexpr QLatin1StringView windows{"windows"};
} // namespace Continuity

namespace DocumentReference {
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView path{"path"};
} // namespace DocumentReference

namespace DocumentVisit {
inline constexpr QLatin1StringView date{"date"};
inline constexpr QLatin1StringView documents{"documents"};
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView source{"source"};
} // namespace DocumentVisit

namespace DocumentSpot {
inline constexpr QLatin1StringView note{"note"};
inline constexpr QLatin1StringView position{"position"};
// The position is tagged by its case, the case's value under "_0": {"page": {"_0": 12}}.
inline constexpr QLatin1StringView page{"page"};
inline constexpr QLatin1StringView seconds{"seconds"};
inline constexpr QLatin1StringView payload{"_0"};
} // namespace DocumentSpot

namespace FolderItem {
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView path{"path"};
inline constexpr QLatin1StringView symbol{"symbol"};
} // namespace FolderItem

namespace LinkItem {
inline constexpr QLatin1StringView browser{"browser"};
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView openOnResume{"openOnResume"};
inline constexpr QLatin1StringView symbol{"symbol"};
inline constexpr QLatin1StringView title{"title"};
inline constexpr QLatin1StringView url{"url"};
} // namespace LinkItem

namespace CommandItem {
inline constexpr QLatin1StringView command{"command"};
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView managedJob{"managedJob"};
inline constexpr QLatin1StringView runOnRestore{"runOnRestore"};
inline constexpr QLatin1StringView suspendOnPause{"suspendOnPause"};
inline constexpr QLatin1StringView title{"title"};
inline constexpr QLatin1StringView workingDirectory{"workingDirectory"};
} // namespace CommandItem

namespace ClipboardClip {
inline constexpr QLatin1StringView capturedAt{"capturedAt"};
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView text{"text"};
} // namespace ClipboardClip

namespace DocumentItem {
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView lastOpened{"lastOpened"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView path{"path"};
inline constexpr QLatin1StringView spot{"spot"};
} // namespace DocumentItem

namespace ProjectSnapshot {
inline constexpr QLatin1StringView createdAt{"createdAt"};
inline constexpr QLatin1StringView folderIDs{"folderIDs"};
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView linkIDs{"linkIDs"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView note{"note"};
} // namespace ProjectSnapshot

namespace Project {
inline constexpr QLatin1StringView accent{"accent"};
inline constexpr QLatin1StringView clips{"clips"};
inline constexpr QLatin1StringView commands{"commands"};
inline constexpr QLatin1StringView continuity{"continuity"};
inline constexpr QLatin1StringView documentHistory{"documentHistory"};
inline constexpr QLatin1StringView documents{"documents"};
inline constexpr QLatin1StringView focusNote{"focusNote"};
inline constexpr QLatin1StringView folders{"folders"};
inline constexpr QLatin1StringView id{"id"};
inline constexpr QLatin1StringView isFavorite{"isFavorite"};
inline constexpr QLatin1StringView lastOpened{"lastOpened"};
inline constexpr QLatin1StringView links{"links"};
inline constexpr QLatin1StringView name{"name"};
inline constexpr QLatin1StringView snapshots{"snapshots"};
inline constexpr QLatin1StringView subtitle{"subtitle"};
inline constexpr QLatin1StringView symbol{"symbol"};
} // namespace Project

namespace AppSettings {
inline constexpr QLatin1StringView clipboardCaptureOptIn{"clipboardCaptureOptIn"};
inline constexpr QLatin1StringView confirmBeforeRunningCommands{"confirmBeforeRunningCommands"};
inline constexpr QLatin1StringView documentHistoryEnabled{"documentHistoryEnabled"};
inline constexpr QLatin1StringView launchAtLogin{"launchAtLogin"};
inline constexpr QLatin1StringView observeDocumentWindows{"observeDocumentWindows"};
inline constexpr QLatin1StringView restoreDocuments{"restoreDocuments"};
inline constexpr QLatin1StringView restoreFolders{"restoreFolders"};
inline constexpr QLatin1StringView restoreLinks{"restoreLinks"};
inline constexpr QLatin1StringView showMenuBar{"showMenuBar"};
} // namespace AppSettings

// The library file's top level.
namespace Library {
inline constexpr QLatin1StringView projects{"projects"};
inline constexpr QLatin1StringView selectedProjectID{"selectedProjectID"};
inline constexpr QLatin1StringView settings{"settings"};
} // namespace Library

} // namespace Keys
