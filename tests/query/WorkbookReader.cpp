/*
 * Lets tests check a written workbook from outside, using programs other than the one that wrote
 * it. A Python script run with openpyxl prints the first sheet as JSON, which is turned into a
 * Workbook whose cells are looked up by reference such as B2. A separate check has LibreOffice
 * convert the file to CSV.
 */
#include "query/WorkbookReader.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qmtest {

namespace {

// Dates become yyyy-MM-dd text because json.dumps cannot write date objects. A cell counts as
// bordered only when all four sides are thin.
const char* const kReader = R"PY(
import datetime, json, sys
import openpyxl
wb = openpyxl.load_workbook(sys.argv[1])
ws = wb.worksheets[0]
out = {"sheets": wb.sheetnames, "rows": ws.max_row, "columns": ws.max_column, "cells": {}}
for row in ws.iter_rows():
    for c in row:
        v = c.value
        if isinstance(v, (datetime.datetime, datetime.date)):
            v = v.strftime("%Y-%m-%d")
        b = c.border
        out["cells"][c.coordinate] = {
            "t": c.data_type, "v": v, "f": c.number_format, "font": c.font.name, "bold": bool(c.font.b),
            "h": c.alignment.horizontal, "va": c.alignment.vertical,
            "border": all(s is not None and s.style == "thin" for s in (b.left, b.right, b.top, b.bottom)),
        }
sys.stdout.write(json.dumps(out, ensure_ascii=False))
)PY";

} // namespace

// An absent reference yields one shared empty cell, so a test can read any position without
// checking first. Otherwise the reference points into this workbook and lives no longer than its
// entry.
const WorkbookCell& Workbook::at(const QString& ref) const
{
    static const WorkbookCell none;
    const auto it = cells.find(ref);
    return it == cells.end() ? none : *it;
}

std::optional<Workbook> readWorkbook(const QString& path, QString* error)
{
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromUtf8(kReader), path});
    python.waitForFinished(120000);
    // The exit code means something only after a normal exit, so a crash is tested first. On
    // failure the caller gets Python's error output, if it passed a place for it.
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        if (error)
            *error = QString::fromUtf8(python.readAllStandardError());
        return std::nullopt;
    }
    const QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    Workbook book;
    for (const auto& s : o.value("sheets").toArray())
        book.sheets << s.toString();
    book.rows = o.value("rows").toInt();
    book.columns = o.value("columns").toInt();
    const QJsonObject cells = o.value("cells").toObject();
    for (auto it = cells.begin(); it != cells.end(); ++it) {
        const QJsonObject c = it.value().toObject();
        WorkbookCell cell;
        cell.type = c.value("t").toString();
        const QJsonValue v = c.value("v");
        // An empty cell arrives as JSON null and keeps the default value.
        if (!v.isNull())
            cell.value = v.toVariant();
        cell.numberFormat = c.value("f").toString();
        cell.font = c.value("font").toString();
        cell.bold = c.value("bold").toBool();
        // An alignment the file does not set arrives as null and becomes an empty text.
        cell.horizontal = c.value("h").toString();
        cell.vertical = c.value("va").toString();
        cell.bordered = c.value("border").toBool();
        book.cells.insert(it.key(), cell);
    }
    return book;
}

bool libreOfficeConverts(const QString& path)
{
    QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    if (office.isEmpty())
        office = QStandardPaths::findExecutable(QStringLiteral("libreoffice"));
    if (office.isEmpty()) {
        ADD_FAILURE() << "LibreOffice (soffice) is not installed: scripts/deps.sh installs it";
        return false;
    }
    QTemporaryDir out;
    QProcess lo;
    // The profile lies in the temporary directory, so the conversion shares neither settings nor
    // lock with a LibreOffice already in use.
    lo.start(office, {QStringLiteral("-env:UserInstallation=file://") + out.path() + QStringLiteral("/profile"),
                      QStringLiteral("--headless"), QStringLiteral("--convert-to"), QStringLiteral("csv"),
                      QStringLiteral("--outdir"), out.path(), path});
    lo.waitForFinished(120000);
    // Success is judged by the CSV being there, checked before the temporary directory is removed
    // on return.
    return QFileInfo::exists(out.path() + QLatin1Char('/') + QFileInfo(path).completeBaseName() +
                             QStringLiteral(".csv"));
}

// Counts from 1, with no digit for zero, hence the minus one in both steps: 28 gives B, then 27 /
// 26 = 1 gives A, making AB. Zero or less gives an empty text.
QString columnLetters(int column)
{
    QString letters;
    while (column > 0) {
        const int rest = (column - 1) % 26;
        letters.prepend(QChar(u'A' + rest));
        column = (column - 1) / 26;
    }
    return letters;
}

} // namespace qmtest
