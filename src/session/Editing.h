#pragma once

#include "session/Guard.h"

#include <QDialog>
#include <QString>

#include <concepts>
#include <memory>
#include <optional>

class QWidget;

// What every editor dialog does: open for adding or changing and check its boxes.
namespace qm::ui {

enum class EditorMode
{
    Add,
    Change
};

// An editor that hands back what it stored: `Editor::Result` and `result()`, read
// once the dialog was accepted.
template <typename Editor>
concept ValueEditor = requires(const Editor& e)
{
    typename Editor::Result;
    {
        e.result()
        } -> std::convertible_to<typename Editor::Result>;
};

// Opens an editor as a modal dialog and hands it its mode: Editor(mode, args...,
// parent). An editor whose constructor raises (the row it should change was
// deleted by another user) shows the standard message through the guard and does
// not open. Returns what the editor stored, or nothing when it was cancelled or
// did not open; the caller updates its own list, card or grid from it.
template <ValueEditor Editor, typename... Args>
std::optional<typename Editor::Result> runEditor(QWidget* parent, EditorMode mode, Args&&... args)
{
    std::unique_ptr<Editor> editor;
    if (!guard(parent, [&] { editor = std::make_unique<Editor>(mode, std::forward<Args>(args)..., parent); }))
        return std::nullopt;
    if (editor->exec() != QDialog::Accepted)
        return std::nullopt;
    return editor->result();
}

// A required box: false, with `notice` shown and the focus in `box`, when `text`
// is empty or blanks only. The text itself is stored as typed.
bool requireText(QWidget* box, const QString& text, const QString& notice);

// A name with blanks before or after it is stored as typed only when the user says
// so: true when `text` has none or the answer is Yes; on No false, with the focus
// in `box` and the text as it was.
bool acceptBlanksAroundName(QWidget* box, const QString& text);

// Asked when another user changed the row since the editor showed it: true when
// the user says to write over that change; on No the editor stays open with its input.
bool writeOverOtherChange(QWidget* editor);

} // namespace qm::ui
