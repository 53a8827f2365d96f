#pragma once

#include <QString>

#include <exception>
#include <utility>

namespace qm::setup {

// Exit codes of quillmere-db.
enum ExitCode : int
{
    ExitOk = 0,
    ExitFailed = 1,      // a failure, or a command that refuses to run
    ExitUsage = 2,       // a wrong command line; for status, a failed connection
    ExitNotPrepared = 3, // status: the database (file) is missing or holds no tables
    ExitOldSchema = 4,   // status: prepared, but of an older schema version (run upgrade)
};

// Ends a command with a message for the user (in Chinese) and an exit code.
class Failure final : public std::exception
{
public:
    Failure(int exitCode, QString message) : m_exitCode(exitCode), m_message(std::move(message)) {}

    int exitCode() const { return m_exitCode; }
    const QString& message() const { return m_message; }
    const char* what() const noexcept override { return "quillmere-db failure"; }

private:
    int m_exitCode;
    QString m_message;
};

} // namespace qm::setup
