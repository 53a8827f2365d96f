#pragma once

// Reads a workbook back with openpyxl (/usr/bin/python3), an independent reader:
// what a spreadsheet program finds in the file, not what our writer meant.

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <optional>

namespace qmtest {

struct WorkbookCell
{
    QString type;   // openpyxl's data type: "s" text, "n" number (or empty), "d" date
    QVariant value; // a date as yyyy-mm-dd text; an empty cell as an invalid QVariant
    QString numberFormat;
    QString font;
    bool bold = false;
    QString horizontal;
    QString vertical;
    bool bordered = false; // a thin line on all four edges
};

struct Workbook
{
    QStringList sheets;
    int rows = 0;
    int columns = 0;
    QHash<QString, WorkbookCell> cells; // by reference, "A1"; the first sheet only
    const WorkbookCell& at(const QString& ref) const;
};

// The workbook at `path`, or none (with the reader's complaint in `error`) when
// openpyxl cannot read it.
std::optional<Workbook> readWorkbook(const QString& path, QString* error = nullptr);

// Converts the workbook with LibreOffice headless (to CSV): true when it converted.
// Without LibreOffice (scripts/deps.sh installs it) the check cannot run: that is a
// failure of the calling test too, never a silent pass.
bool libreOfficeConverts(const QString& path);

// "A".."Z", "AA"… of a 1-based column.
QString columnLetters(int column);

} // namespace qmtest
