#include "library/LibraryEncoder.h"

#include "base/Errors.h"
#include "model/JsonKeys.h"
#include "model/JsonWriter.h"

namespace {

// Projects sit in the root object's "projects" array: two levels deep.
constexpr int projectDepth = 2;

[[noreturn]] void refuseNonFinite()
{
    throw LibraryError(QStringLiteral("The library could not be written: it holds a number that is not finite."));
}

} // namespace

ByteChain LibraryEncoder::encode(const LibrarySnapshot &snapshot)
{
    std::unordered_map<const Project *, Entry> entries;
    entries.reserve(snapshot.projects.size());
    size_t encoded = 0;
    for (const auto &project : snapshot.projects) {
        if (entries.contains(project.get()))
            continue;
        const auto known = m_entries.find(project.get());
        if (known != m_entries.end()) {
            entries.emplace(project.get(), known->second); // copied: a throw below keeps m_entries whole
            continue;
        }
        JsonWriter out = JsonWriter::fragment(projectDepth);
        Json::write(out, *project);
        if (out.wroteNonFiniteNumber())
            refuseNonFinite();
        Entry entry{project, out.takeFragment()};
        entry.bytes.squeeze(); // kept for as long as the project is unchanged
        entries.emplace(project.get(), std::move(entry));
        ++encoded;
    }
    // Projects gone from the state are let go here.
    m_entries = std::move(entries);
    m_lastEncoded = encoded;

    namespace K = Keys::Library;
    JsonWriter out;
    out.beginObject();
    out.key(K::projects);
    out.beginArray();
    for (const auto &project : snapshot.projects)
        out.rawElement(m_entries.at(project.get()).bytes);
    out.endArray();
    if (snapshot.selectedProjectID) {
        out.key(K::selectedProjectID);
        out.value(*snapshot.selectedProjectID);
    }
    out.key(K::settings);
    Json::write(out, snapshot.settings);
    out.endObject();
    if (out.wroteNonFiniteNumber())
        refuseNonFinite();
    return ByteChain(out.takePieces());
}
