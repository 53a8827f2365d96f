-- Quillmere database: nine tables (schema version 0; the upgrade_N scripts add the rest).
-- Text columns compare without regard to letter case;
-- the uniqueness rules that the windows check are also declared, so that two users
-- racing past a check cannot both succeed. No foreign keys: the program keeps references.

CREATE EXTENSION IF NOT EXISTS citext;

CREATE TABLE Classes (
    ClassID VARCHAR(20) NOT NULL PRIMARY KEY,
    ClassName CITEXT NOT NULL,
    UpperID VARCHAR(20) NOT NULL
);

CREATE TABLE students (
    StuID VARCHAR(20) NOT NULL PRIMARY KEY,
    ClassID VARCHAR(20) NOT NULL,
    StuNo CITEXT NOT NULL,
    StuName CITEXT NOT NULL,
    Sex CITEXT,
    Birth VARCHAR(10),
    Nationality CITEXT,
    Family_Place CITEXT,
    Political_Party CITEXT,
    DormRoom CITEXT,
    DormRoom_phone CITEXT,
    Mobile CITEXT,
    Family_Phone CITEXT,
    Address CITEXT,
    PostCard CITEXT,
    Id_Card CITEXT,
    Duty CITEXT,
    Memo CITEXT,
    Photo BYTEA
);

CREATE TABLE Family (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    Name CITEXT NOT NULL,
    Sex CITEXT,
    Relationship CITEXT,
    Phone CITEXT,
    WorkingOrg CITEXT,
    Memo CITEXT
);

CREATE TABLE Prize (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    PDate VARCHAR(10),
    PReason CITEXT,
    PDetail CITEXT
);

CREATE TABLE Punish (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    PDate VARCHAR(10),
    PReason CITEXT,
    PDetail CITEXT
);

CREATE TABLE Grade (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    GDate VARCHAR(10),
    GName CITEXT,
    GMemo CITEXT
);

CREATE TABLE Score (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    StuID VARCHAR(20) NOT NULL,
    SYear1 CITEXT,
    SYear2 CITEXT,
    STerm CITEXT,
    SDate VARCHAR(10),
    SMoral DOUBLE PRECISION,
    SMoralPer DOUBLE PRECISION,
    SMind DOUBLE PRECISION,
    SMindPer DOUBLE PRECISION,
    SGmy DOUBLE PRECISION,
    SGmyPer DOUBLE PRECISION,
    STotal DOUBLE PRECISION,
    SOrder INTEGER,
    SMemo CITEXT
);

CREATE TABLE Archives (
    ID VARCHAR(20) NOT NULL PRIMARY KEY,
    ClassID VARCHAR(20) NOT NULL,
    ArcNo CITEXT NOT NULL,
    ArcName CITEXT NOT NULL,
    Keyword CITEXT,
    ArcDate VARCHAR(10),
    Content CITEXT,
    Memo CITEXT,
    Doc BYTEA,
    DocName CITEXT
);

CREATE TABLE Users (
    UserNo CITEXT NOT NULL PRIMARY KEY,
    UserName CITEXT,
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
