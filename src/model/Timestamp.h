#pragma once
// A stored date: seconds since 2001-01-01 00:00:00 UTC, kept exactly as read so that a
// round trip through the library never changes a byte.
#include <QDateTime>

using Timestamp = double;

namespace Time {
// Seconds between the Unix epoch and 2001-01-01 00:00:00 UTC.
inline constexpr double referenceOffset = 978307200.0;

inline Timestamp fromDateTime(const QDateTime &dt) { return dt.toMSecsSinceEpoch() / 1000.0 - referenceOffset; }
inline QDateTime toDateTime(Timestamp t)
{
    return QDateTime::fromMSecsSinceEpoch(qint64((t + referenceOffset) * 1000.0), Qt::UTC);
}
inline Timestamp now() { return fromDateTime(QDateTime::currentDateTimeUtc()); }
} // namespace Time
