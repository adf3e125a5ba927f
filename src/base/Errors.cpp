/*
 * Builds the texts the error types carry: a PosixError shows strerror's text, after "context: "
 * when a context is given, and userMessage picks the text for any exception.
 */
#include "base/Errors.h"

#include <cstring>

PosixError::PosixError(int code)
    : UserFacingError(QString::fromLocal8Bit(std::strerror(code))), m_code(code)
{
}

PosixError::PosixError(int code, const QString &context)
    : UserFacingError(context.isEmpty() ? QString::fromLocal8Bit(std::strerror(code))
                                        : context + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(code))),
      m_code(code)
{
}

QString userMessage(const std::exception &error)
{
    // Any subclass matches here; other exceptions fall back to what() read as UTF-8.
    if (const auto *userFacing = dynamic_cast<const UserFacingError *>(&error))
        return userFacing->description();
    return QString::fromUtf8(error.what());
}
