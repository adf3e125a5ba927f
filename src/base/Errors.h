#pragma once
// Failures that reach the user carry a ready-to-show English text.
#include <QString>
#include <exception>

class UserFacingError : public std::exception {
public:
    explicit UserFacingError(QString text) : m_text(std::move(text)), m_utf8(m_text.toUtf8()) {}
    virtual QString description() const { return m_text; }
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_text;
    QByteArray m_utf8;
};

// The library file's own refusals ("Open a readable shelf library before saving." …).
class LibraryError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A record that could not be read from JSON; the text names the record and key.
class DecodingError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// A failing system call: keeps errno and shows strerror's text.
class PosixError : public UserFacingError {
public:
    explicit PosixError(int code);
    PosixError(int code, const QString &context);
    int code() const { return m_code; }

private:
    int m_code;
};

// A file operation that failed for a reason other than a plain errno (Qt file APIs).
class FileError : public UserFacingError {
public:
    using UserFacingError::UserFacingError;
};

// The text to show for any failure: a UserFacingError's description, otherwise what() as UTF-8.
QString userMessage(const std::exception &error);
