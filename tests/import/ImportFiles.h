#pragma once

// Files for the import tests, written by tests/import/workbooks.py with the
// system's Python and openpyxl (an independent writer of workbooks).

#include <QString>
#include <QStringList>

namespace qmtest {

// Runs workbooks.py with `args` (the kind, the output path, its arguments);
// false, with the script's output in `error`, when it failed.
bool makeFile(const QStringList& args, QString* error = nullptr);
// What openpyxl reads in the first sheet of a workbook: "row|column|type|value|format" per cell.
QStringList openpyxlCells(const QString& path);
// Writes bytes to a file.
void writeBytes(const QString& path, const QByteArray& bytes);

} // namespace qmtest
