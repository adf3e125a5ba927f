#pragma once
#include "base/Errors.h"

#include <QString>

// A failure of the window layer, ready to show.
class SessionError : public UserFacingError {
public:
    enum class Kind { message, permission };

    // Shows text as it is.
    static SessionError message(const QString &text);
    // The desktop refused to let us control app (a host's display name).
    static SessionError permission(const QString &app);

    Kind kind() const { return m_kind; }
    // The message's text, or the refused application's name.
    QString payload() const { return m_payload; }

private:
    SessionError(Kind kind, QString payload, const QString &description);

    Kind m_kind;
    QString m_payload;
};
