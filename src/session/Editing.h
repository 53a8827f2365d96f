#pragma once

#include "Const.h"

#include <QDialog>
#include <QString>
#include <QVariant>

#include <memory>

class QWidget;

namespace qm {
class Recordset;
enum class LockMode;
} // namespace qm

// What every editor dialog does: open for adding or changing, check its boxes,
// read the row it changes, and refuse what is already taken.
namespace Const {

enum class EditorMode
{
    Add,   // EditMode 0
    Change // EditMode 1
};

// Opens an editor as a modal dialog: sets EditMode (0 add, 1 change) and hands the
// editor the same mode, typed: Editor(mode, args..., parent). An editor whose
// constructor raises (the row it should change was deleted by another user) shows
// the standard message through the guard and does not open. True when accepted.
template <typename Editor, typename... Args> bool runEditor(QWidget* parent, EditorMode mode, Args&&... args)
{
    EditMode = mode == EditorMode::Change ? 1 : 0;
    std::unique_ptr<Editor> editor;
    if (!guard(parent, [&] { editor = std::make_unique<Editor>(mode, std::forward<Args>(args)..., parent); }))
        return false;
    return editor->exec() == QDialog::Accepted;
}

// A required box: false, with `notice` shown and the focus in `box`, when `text`
// is empty or blanks only. The text itself is stored as typed.
bool requireText(QWidget* box, const QString& text, const QString& notice);

// Whether another row of `table` than the one whose `keyColumn` is `ownKey` holds
// `value` in `column`, without regard to letter case (full Unicode folding, the
// same on every backend). A null `ownKey` (adding) excludes nothing; `scopeColumn`,
// when given, limits the search to rows whose scopeColumn equals `scopeValue`.
// Raises qm::Error.
bool takenElsewhere(const QString& table, const QString& column, const QString& value, const QString& keyColumn,
                    const QVariant& ownKey, const QString& scopeColumn = {}, const QVariant& scopeValue = {});

// Opens `rs` on the row of `table` whose `keyColumn` is `key` (all columns), or
// raises qm::Error(RowNotFound) when another user has deleted it.
void openRowOrFail(qm::Recordset& rs, const QString& table, const QString& keyColumn, const QVariant& key,
                   qm::LockMode mode);
// Raises qm::Error(RowNotFound) when the row no longer exists.
void requireRow(const QString& table, const QString& keyColumn, const QVariant& key);

// Inside a transaction that stores a row beneath a parent row (a student in a
// class, a family member or a record for a student): locks the parent so that it
// cannot be deleted until the transaction ends, or raises qm::Error(RowNotFound)
// when it is gone already. Nothing is then stored as an orphan.
void lockParentOrFail(const QString& table, const QString& keyColumn, const QVariant& key);

} // namespace Const
