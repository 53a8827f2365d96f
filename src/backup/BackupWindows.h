#pragma once

class QWidget;

namespace qm::backup::ui {

// 系统 → 数据备份…: a save dialog proposing Quillmere-备份-yyyyMMdd-HHmm.qmbak, then
// the backup with progress and 取消, then what was written.
void runBackupDialog(QWidget* parent);

// 系统 → 数据恢复… (the administrator only): an open dialog, the backup's own
// account of itself, a question before anything is replaced, the restore with
// progress; afterwards the program ends so that every window starts again from the
// restored records.
void runRestoreDialog(QWidget* parent);

// At a normal close: the day's automatic copy of the embedded database. A failure is
// logged and shown once; it never keeps the program from ending.
void runClosingBackup(QWidget* parent);

} // namespace qm::backup::ui
