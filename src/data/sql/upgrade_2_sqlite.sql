-- Schema version 2: the archives' document (Doc) is the last column of its row.
-- SQLite keeps a zeroblob that ends a row as a count of zeros, but writes one that
-- other values follow out in full; with Doc last a document goes in piece by piece
-- after a zeroblob of its size without the row ever holding it whole. SQLite
-- cannot move a column, so the table is made again: every row is copied as it is
-- (the same values of the same kinds, in rowid order), then the old table goes and
-- the new one takes its name and indexes.

CREATE TABLE Archives_v2 (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    ClassID VARCHAR(20) NOT NULL,
    ArcNo TEXT COLLATE NOCASE NOT NULL,
    ArcName TEXT COLLATE NOCASE NOT NULL,
    Keyword TEXT COLLATE NOCASE,
    ArcDate VARCHAR(10),
    Content TEXT COLLATE NOCASE,
    Memo TEXT COLLATE NOCASE,
    DocName TEXT COLLATE NOCASE,
    Doc BLOB
);

INSERT INTO Archives_v2 (ID, ClassID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo, DocName, Doc)
    SELECT ID, ClassID, ArcNo, ArcName, Keyword, ArcDate, Content, Memo, DocName, Doc FROM Archives ORDER BY rowid;

DROP TABLE Archives;

ALTER TABLE Archives_v2 RENAME TO Archives;

CREATE UNIQUE INDEX ux_archives_arcno ON Archives (ArcNo);
CREATE INDEX ix_archives_class ON Archives (ClassID);
