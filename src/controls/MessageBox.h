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
    // The same box with a second, smaller text below the first; a presenter that
    // does not show one sees the first text alone.
    virtual Answer presentWithDetail(QWidget* parent, const QString& text, const QString& detail, Icon icon)
    {
        (void)detail;
        return present(parent, text, icon);
    }
};
using MessageSeam = Seam<MessagePresenter>;

void notice(QWidget* parent, const QString& text); // warning, OK
// A notice with `detail` below its text (informative text); empty detail: as above.
void notice(QWidget* parent, const QString& text, const QString& detail);
void information(QWidget* parent, const QString& text); // information, OK
bool ask(QWidget* parent, const QString& text);         // question, Yes/No; true for Yes

} // namespace qm::ui
