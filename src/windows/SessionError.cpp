/*
 * Builds the two kinds of SessionError: a message whose payload and shown text are the same
 * string, and a permission refusal whose payload is the refused program's name while the text
 * names it and this product.
 */
#include "windows/SessionError.h"

#include "BundleInfo.h"

SessionError::SessionError(Kind kind, QString payload, const QString &description)
    : UserFacingError(description), m_kind(kind), m_payload(std::move(payload))
{
}

SessionError SessionError::message(const QString &text)
{
    return SessionError(Kind::message, text, text);
}

SessionError SessionError::permission(const QString &app)
{
    // %2 occurs twice, so both places receive the product name.
    return SessionError(Kind::permission, app,
                        QStringLiteral("%1 refused %2’s window request. Windows can be managed only in an X11 "
                                       "session that %2 runs in.")
                            .arg(app, BundleInfo::productName()));
}
