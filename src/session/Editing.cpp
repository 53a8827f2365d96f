/*
 * Puts questions and notices to the user before an editor stores, each answer being true to go on
 * and false to stay.
 */
#include "session/Editing.h"

#include "controls/MessageBox.h"
#include "domain/StoredText.h"

#include <QWidget>

namespace qm::ui {

bool requireText(QWidget* box, const QString& text, const QString& notice)
{
    if (!text.trimmed().isEmpty())
        return true;
    // A null box is allowed: the notice then has no parent and no focus moves.
    qm::ui::notice(box ? box->window() : nullptr, notice);
    if (box)
        box->setFocus();
    return false;
}

bool acceptBlanksAroundName(QWidget* box, const QString& text)
{
    if (!qm::hasBlanksAround(text))
        return true;
    if (ask(box ? box->window() : nullptr, QStringLiteral("姓名前后有空格，是否按原样保存？")))
        return true;
    if (box)
        box->setFocus();
    return false;
}

bool writeOverOtherChange(QWidget* editor)
{
    return ask(editor, QStringLiteral("该记录已被其他用户修改。是否仍要保存？"));
}

} // namespace qm::ui
