#pragma once
#include <QString>
#include <QUuid>
#include <optional>

namespace Uuid {
// Canonical upper-case 8-4-4-4-12 text.
inline QString text(const QUuid &id) { return id.toString(QUuid::WithoutBraces).toUpper(); }
// Strict: exactly 36 characters of hex digits with hyphens at 8, 13, 18 and 23; either case.
std::optional<QUuid> parse(const QString &text);
inline QUuid fresh() { return QUuid::createUuid(); }
} // namespace Uuid
