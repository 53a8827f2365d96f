// Every editor dialog opens with the focus in its first box, and Tab walks its
// controls in their order on screen (line by line from the top, left to right on a
// line, the push buttons last) through every control and back to the first. Each
// dialog also fits the small screen (1280×720 at 100 %, or 1920×1080 at 150 %).
#include "archives/FrmArchivesUpdate.h"
#include "classes/FrmClassUpdate.h"
#include "domain/RecordKind.h"
#include "evaluations/FrmScoreUpdate.h"
#include "records/FrmRecordUpdate.h"
#include "session/Editing.h"
#include "students/FrmFamilyUpdate.h"
#include "students/FrmStudentUpdate.h"
#include "support/WindowTest.h"
#include "users/FrmPwdEdit.h"
#include "users/FrmUserUpdate.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <functional>

using qm::ui::EditorMode;
using qmtest::Db;

namespace {

class EditorOrderTest : public qmtest::CollegeSessionTest
{
};

// The control that stands for `w` on screen: a date field's inner box is the field.
QWidget* control(QWidget* w, QWidget* top)
{
    QWidget* found = w;
    for (QWidget* up = w->parentWidget(); up && up != top; up = up->parentWidget())
        if (qobject_cast<QAbstractSpinBox*>(up) || qobject_cast<QComboBox*>(up))
            found = up;
    return found;
}

QString nameOf(QWidget* w)
{
    // The parts of a date picker are named after it.
    QString name = w->objectName();
    if (w->parentWidget() && w->parentWidget()->inherits("qm::ui::DatePick"))
        name = w->parentWidget()->objectName() + QLatin1Char('.') + name;
    return name;
}

TEST_P(EditorOrderTest, EveryEditorOpensInItsFirstBoxAndTabFollowsTheScreen)
{
    const struct
    {
        const char* editor;
        std::function<QDialog*()> make;
        QStringList first; // the first stops, from the focus on opening
    } cases[] = {
        {"FrmClassUpdate",
         [] { return new FrmClassUpdate(EditorMode::Add, "c1", "软件1班", QString()); },
         {"txtClass"}},
        {"FrmUserUpdate", [] { return new FrmUserUpdate(EditorMode::Add, QString()); }, {"txtUserNo", "txtUserName"}},
        {"FrmPwdEdit", [] { return new FrmPwdEdit; }, {"txtOldPwd", "txtNewPwd1", "txtNewPwd2"}},
        {"FrmStudentUpdate", [] { return new FrmStudentUpdate(EditorMode::Add, "c1", QString()); }, {"txtStuNo"}},
        {"FrmFamilyUpdate", [] { return new FrmFamilyUpdate(EditorMode::Add, "s10", {}); }, {"txtName"}},
        {"FrmPrizeUpdate",
         [] {
             return new FrmRecordUpdate(EditorMode::Add, qm::records::kPrizeKind, {{"StuID", "s10"}});
         },
         {}},
        {"FrmScoreUpdate",
         [] {
             const FrmScoreUpdate::Input input{"s10", "10", "李四", {"2023", "2024", "一"}, QString(), {2024, 1, 10}};
             return new FrmScoreUpdate(EditorMode::Add, input);
         },
         {}},
        {"FrmArchivesUpdate",
         [] { return new FrmArchivesUpdate(EditorMode::Add, "c1", QString()); },
         {"txtArcNo", "txtArcName"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.editor);
        std::unique_ptr<QDialog> dialog(c.make());
        dialog->show();
        dialog->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(dialog.get()));
        EXPECT_LE(dialog->width(), 1280);
        EXPECT_LE(dialog->height(), 660);
        EXPECT_GE(dialog->height(), dialog->minimumSizeHint().height()) << "nothing cut off";

        QWidget* start = QApplication::focusWidget();
        ASSERT_NE(start, nullptr);
        EXPECT_EQ(dialog.get(), start->window());
        EXPECT_FALSE(qobject_cast<QPushButton*>(start)) << "the focus opens in a box, not on a button";
        QList<QWidget*> walked{start};
        for (int i = 0; i < 60; ++i) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            if (QApplication::focusWidget() == start)
                break;
            walked << QApplication::focusWidget();
        }
        ASSERT_EQ(QApplication::focusWidget(), start) << "Tab comes back to the first box";
        QStringList names;
        for (QWidget* w : walked)
            names << nameOf(w);
        SCOPED_TRACE(names.join(QLatin1Char(' ')).toStdString());
        for (int i = 0; i < c.first.size(); ++i)
            EXPECT_EQ(names.value(i), c.first.at(i));
        // On screen: no stop above the one before it on another line, nor left of it
        // on the same line; buttons after every box.
        bool buttons = false;
        for (int i = 0; i < walked.size(); ++i) {
            QWidget* here = control(walked.at(i), dialog.get());
            const bool button = qobject_cast<QPushButton*>(here) != nullptr;
            EXPECT_TRUE(button || !buttons) << qPrintable(names.at(i)) << " after a button";
            buttons = buttons || button;
            if (i == 0 || button)
                continue;
            QWidget* prev = control(walked.at(i - 1), dialog.get());
            if (qobject_cast<QPushButton*>(prev))
                continue;
            const QRect a(prev->mapTo(dialog.get(), QPoint()), prev->size());
            const QRect b(here->mapTo(dialog.get(), QPoint()), here->size());
            const int tolerance = qMin(a.height(), b.height()) / 2;
            const bool sameLine = qAbs(a.center().y() - b.center().y()) <= tolerance;
            EXPECT_TRUE(sameLine ? b.x() > a.x() : b.center().y() > a.center().y())
                << qPrintable(names.at(i)) << " comes after " << qPrintable(names.at(i - 1)) << " on screen";
        }
        dialog->reject();
    }
}

INSTANTIATE_TEST_SUITE_P(Backends, EditorOrderTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
