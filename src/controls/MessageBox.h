#pragma once

#include <QList>
#include <QString>

#include "controls/Seam.h"

class QWidget;

namespace qm::ui {

// Every message box of the program is titled "操作提示". Notices and refusals carry
// the warning icon and OK, questions the question icon and Yes/No (No cancels),
// completion notices the information icon.
enum class Icon
{
    Warning,
    Question,
    Information
};

enum class Answer
{
    Ok,
    Yes,
    No
};

inline constexpr const char* kMessageTitle = "操作提示";

// Shows message boxes. The real one opens QMessageBox; a test installs its own
// through MessageSeam to read what was said and answer questions without a human.
class MessagePresenter
{
public:
    virtual ~MessagePresenter() = default;
    virtual Answer present(QWidget* parent, const QString& text, Icon icon) = 0;
};
using MessageSeam = Seam<MessagePresenter>;

void notice(QWidget* parent, const QString& text);      // warning, OK
void information(QWidget* parent, const QString& text); // information, OK
bool ask(QWidget* parent, const QString& text);         // question, Yes/No; true for Yes

} // namespace qm::ui
