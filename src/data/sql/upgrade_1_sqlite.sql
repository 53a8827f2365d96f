-- Schema version 1: the schema's version and the change log.

CREATE TABLE SchemaVersion (
    Version INTEGER NOT NULL
);

-- One entry per added, changed or deleted row, written in the transaction of its change.
-- ChangedAt is the database's clock in UTC with milliseconds (2024-03-01T08:15:30.123Z), so
-- text order is time order; LogID numbers the entries in the order they were written.
CREATE TABLE ChangeLog (
    LogID INTEGER PRIMARY KEY AUTOINCREMENT,
    ChangedAt VARCHAR(24) NOT NULL,
    UserNo TEXT COLLATE NOCASE NOT NULL,
    TableName TEXT COLLATE NOCASE NOT NULL,
    RowID TEXT NOT NULL,
    Action VARCHAR(10) NOT NULL,
    BeforeValues TEXT,
    AfterValues TEXT
);

CREATE INDEX ix_changelog_time ON ChangeLog (ChangedAt);
CREATE INDEX ix_changelog_user ON ChangeLog (UserNo, LogID);
