#pragma once
// Encodes library snapshots to exactly the bytes LibraryFile::encode writes, keeping each
// project's encoded bytes so that a save re-encodes only the projects that changed.
#include "library/ByteChain.h"
#include "library/PersistedState.h"

#include <QByteArray>
#include <unordered_map>

class LibraryEncoder {
public:
    // Throws LibraryError when a project holds a number JSON cannot carry.
    // The document in pieces: each project's kept bytes and what lies between them.
    ByteChain encode(const LibrarySnapshot &snapshot);
    // Projects the last encode() had to encode rather than take from what it kept.
    size_t lastEncodedCount() const { return m_lastEncoded; }
    void forget() { m_entries.clear(); }

private:
    struct Entry {
        // Keeps the project alive, so its address cannot be taken by another one meanwhile.
        std::shared_ptr<const Project> project;
        QByteArray bytes;
    };
    std::unordered_map<const Project *, Entry> m_entries;
    size_t m_lastEncoded = 0;
};
