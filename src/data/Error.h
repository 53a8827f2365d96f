#pragma once

#include <QString>
#include <stdexcept>

namespace qm {

// Error numbers of the catalogue. Every failure of the database, a file or the
// workbook writer is raised as qm::Error carrying one of these; the windows show
// the standard message of the number, the driver's detail goes to the log.
enum class ErrorCode : int
{
    ConnectionFailed = 1000,
    NotConnected = 1001,
    StatementFailed = 2000,
    UniqueViolation = 2001,
    RowNotFound = 2002,
    ReadOnlyRecordset = 2003,
    NoCurrentRow = 2004,
    UnknownField = 2005,
    RecordsetClosed = 2006,
    TransactionFailed = 2007,
    ConstraintViolation = 2008,
    DatabaseBusy = 2009,
    MissingTables = 2010,
    FileOpenFailed = 3000,
    FileReadFailed = 3001,
    FileWriteFailed = 3002,
    PictureLoadFailed = 3003,
    WorkbookFailed = 4000,
    Unexpected = 9999,
};

// The standard message of an error number, in Chinese; an unknown number gets a
// generic text that still names the number.
QString standardMessage(int number);

class Error : public std::runtime_error
{
public:
    // Logs `detail` (never shown to the user) and carries the standard message.
    Error(ErrorCode code, const QString& detail = {});

    int number() const { return m_number; }
    ErrorCode code() const { return static_cast<ErrorCode>(m_number); }
    QString message() const { return standardMessage(m_number); }
    const QString& detail() const { return m_detail; }

private:
    int m_number;
    QString m_detail;
};

// Long work that the user stopped through its progress: raised from inside the
// work, so that what it began is undone on the way out (a transaction rolls back,
// a file being written is dropped). Not a failure: nothing is shown for it.
struct Cancelled final : std::exception
{
    const char* what() const noexcept override { return "cancelled"; }
};

// A write refused because a value that must be unique is held by another row
// already: `value` of `column`. Nothing was written. A store returns it as the
// outcome of a save (or raises it from deep inside a long write); the window says
// which value is taken in its own words.
struct Taken
{
    QString column;
    QString value;
};

} // namespace qm
