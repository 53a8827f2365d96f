-- Quillmere database: nine tables (schema version 0; the upgrade_N scripts add the rest).
-- Text columns compare without regard to letter case;
-- the uniqueness rules that the windows check are also declared, so that two users
-- racing past a check cannot both succeed. No foreign keys: the program keeps references.

CREATE TABLE Classes (
    ClassID VARCHAR(20) NOT NULL PRIMARY KEY,
    ClassName TEXT COLLATE NOCASE NOT NULL,
    UpperID VARCHAR(20) NOT NULL
);

CREATE TABLE students (
    StuID VARCHAR(20) NOT NULL PRIMARY KEY,
    ClassID VARCHAR(20) NOT NULL,
    StuNo TEXT COLLATE NOCASE NOT NULL,
    StuName TEXT COLLATE NOCASE NOT NULL,
    Sex TEXT COLLATE NOCASE,
    Birth VARCHAR(10),
    Nationality TEXT COLLATE NOCASE,
    Family_Place TEXT COLLATE NOCASE,
    Political_Party TEXT COLLATE NOCASE,
    DormRoom TEXT COLLATE NOCASE,
    DormRoom_phone TEXT COLLATE NOCASE,
    Mobile TEXT COLLATE NOCASE,
    Family_Phone TEXT COLLATE NOCASE,
    Address TEXT COLLATE NOCASE,
    PostCard TEXT COLLATE NOCASE,
    Id_Card TEXT COLLATE NOCASE,
    Duty TEXT COLLATE NOCASE,
    Memo TEXT COLLATE NOCASE,
    Photo BLOB
);

CREATE TABLE Family (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    Name TEXT COLLATE NOCASE NOT NULL,
    Sex TEXT COLLATE NOCASE,
    Relationship TEXT COLLATE NOCASE,
    Phone TEXT COLLATE NOCASE,
    WorkingOrg TEXT COLLATE NOCASE,
    Memo TEXT COLLATE NOCASE
);

CREATE TABLE Prize (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    PDate VARCHAR(10),
    PReason TEXT COLLATE NOCASE,
    PDetail TEXT COLLATE NOCASE
);

CREATE TABLE Punish (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    PDate VARCHAR(10),
    PReason TEXT COLLATE NOCASE,
    PDetail TEXT COLLATE NOCASE
);

CREATE TABLE Grade (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    GDate VARCHAR(10),
    GName TEXT COLLATE NOCASE,
    GMemo TEXT COLLATE NOCASE
);

CREATE TABLE Score (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    SYear1 TEXT COLLATE NOCASE,
    SYear2 TEXT COLLATE NOCASE,
    STerm TEXT COLLATE NOCASE,
    SDate VARCHAR(10),
    SMoral REAL,
    SMoralPer REAL,
    SMind REAL,
    SMindPer REAL,
    SGmy REAL,
    SGmyPer REAL,
    STotal REAL,
    SOrder INTEGER,
    SMemo TEXT COLLATE NOCASE
);

CREATE TABLE Archives (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    ClassID VARCHAR(20) NOT NULL,
    ArcNo TEXT COLLATE NOCASE NOT NULL,
    ArcName TEXT COLLATE NOCASE NOT NULL,
    Keyword TEXT COLLATE NOCASE,
    ArcDate VARCHAR(10),
    Content TEXT COLLATE NOCASE,
    Memo TEXT COLLATE NOCASE,
    Doc BLOB,
    DocName TEXT COLLATE NOCASE
);

CREATE TABLE Users (
    UserNo TEXT COLLATE NOCASE NOT NULL PRIMARY KEY,
    UserName TEXT COLLATE NOCASE,
    UserPwd TEXT
);

CREATE UNIQUE INDEX ux_classes_parent_name ON Classes (UpperID, ClassName);
CREATE UNIQUE INDEX ux_students_stuno ON students (StuNo);
CREATE INDEX ix_students_class ON students (ClassID, StuNo);
CREATE INDEX ix_family_stu ON Family (StuID);
CREATE INDEX ix_prize_stu ON Prize (StuID, PDate);
CREATE INDEX ix_punish_stu ON Punish (StuID, PDate);
CREATE INDEX ix_grade_stu ON Grade (StuID, GDate);
CREATE UNIQUE INDEX ux_score_stu_term ON Score (StuID, SYear1, SYear2, STerm);
CREATE UNIQUE INDEX ux_archives_arcno ON Archives (ArcNo);
CREATE INDEX ix_archives_class ON Archives (ClassID);
