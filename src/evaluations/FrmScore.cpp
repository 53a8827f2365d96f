/*
 * Browses the evaluations of one student at a time, for the term set in three lists and the
 * student chosen in the class pane. A change of either choice leads through showChosen() to a
 * fresh read from the store and then onto the card. The buttons first check that there is a
 * student and, where it matters, whether an evaluation exists, then run the editor or the store
 * and bring the card up to date. Printing and export take the whole class for the same term.
 */
#include "evaluations/FrmScore.h"

#include "ui_FrmScore.h"

#include "classes/ClassStore.h"
#include "controls/ChildWindow.h"
#include "controls/KeyedList.h"
#include "controls/MessageBox.h"
#include "domain/ScoreFields.h"
#include "domain/Session.h"
#include "evaluations/FrmScoreUpdate.h"
#include "session/ClassStudentPane.h"
#include "session/Editing.h"
#include "session/FieldMap.h"
#include "session/Guard.h"
#include "session/SchoolTermLists.h"
#include "students/StudentStore.h"

#include "controls/KeyedTree.h"
#include "domain/ScoreNumbers.h"

FrmScore::FrmScore(QWidget* parent, const QDate& today)
    : QWidget(parent), m_store(qm::session::Conn()), m_ui(std::make_unique<Ui::FrmScore>()), m_today(today)
{
    m_ui->setupUi(this);
    m_card = std::make_unique<qm::ui::FieldMap>(this, qm::kScoreFields, qm::ui::FieldMap::Side::Card);

    // Done before the lists' signals are connected, so presetting them starts no read through the
    // handler below while the pane is still unopened.
    qm::ui::offerSchoolTerms(*m_ui->CboYear1, *m_ui->CboYear2, *m_ui->CboTerm, today);

    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmScore::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmScore::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmScore::onDelete);
    connect(m_ui->cmdOrder, &QPushButton::clicked, this, &FrmScore::onOrder);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    for (qm::ui::DropDown* list : {m_ui->CboYear1, m_ui->CboYear2, m_ui->CboTerm})
        connect(list, &qm::ui::DropDown::selectionChanged, this, [this] {
            // A term needs all three parts; while one list has no selection nothing is read and
            // the card stays as it is.
            if (m_ui->CboYear1->selectedIndex() >= 0 && m_ui->CboYear2->selectedIndex() >= 0 &&
                m_ui->CboTerm->selectedIndex() >= 0)
                qm::ui::guard(this, [this] { showChosen(); });
        });

    qm::ui::ClassStudentPane& p = pane();
    // Both callbacks are in place before open(), so a choice made while opening can already reach
    // them. A class without students must clear the card here, because showChosen() does nothing
    // for an empty list and the previous student would stay on show.
    p.setOnClassChosen([this] {
        if (pane().list().count() == 0)
            ClearScoreDetail();
        else
            showChosen();
    });
    p.setOnStudentChosen([this] { showChosen(); });
    p.open(qm::ClassStore(qm::session::Conn()).all(), qm::studentLists(qm::session::Conn()));
    // F5: the tree, the list and the shown evaluation read again, what was chosen kept.
    qm::ui::addRefreshKey(
        this, [this] { qm::ui::guard(this, [this] { pane().reload(qm::ClassStore(qm::session::Conn()).all()); }); });
    // 打印 and 导出到Excel take the chosen term's evaluations of the chosen class.
    qm::reports::addGridOutput(
        this, m_ui->buttons, m_ui->cmdClose, [this] { return termRows(); },
        [this] {
            // Built on request from the current choices, for example the window title followed by
            // （class，2023～2024(一)）.
            return windowTitle() + QStringLiteral("（") + pane().tree().nodeText(pane().tree().selectedKey()) +
                   QStringLiteral("，") + qm::schoolYearText(firstYear(), secondYear(), term()) + QStringLiteral("）");
        });
    qm::ui::setUpChildWindow(this, 10275, 6255, nullptr, m_ui->cmdClose);
}

qm::reports::GridRows FrmScore::termRows() const
{
    // The card's captions; numbers as the card shows them.
    const struct
    {
        const char* caption;
        const char* field;
        int widthTwips;
        bool number;
    } columns[] = {
        {"学生学号", "StuNo", 1300, false},
        {"学生姓名", "StuName", 1000, false},
        {"测评日期", "SDate", 1200, false},
        {"德育分数", "SMoral", 900, true},
        {"德育所占比例", "SMoralPer", 900, true},
        {"智育分数", "SMind", 900, true},
        {"智育所占比例", "SMindPer", 900, true},
        {"体育分数", "SGmy", 900, true},
        {"体育所占比例", "SGmyPer", 900, true},
        {"合计", "STotal", 900, true},
        {"名次", "SOrder", 700, true},
        {"备注", "SMemo", 2400, false},
    };
    qm::reports::GridRows rows;
    for (const auto& c : columns) {
        // The field names have to match the columns that termOfClassSql() selects, since each grid
        // column finds its value by name.
        qm::GridColumn column{QString::fromUtf8(c.caption), QLatin1String(c.field), c.widthTwips};
        // Columns without a format are left to the grid's own display; with it, a stored 90.0
        // prints as "90".
        if (c.number)
            column.format = [](const QVariant& v) { return qm::plainNumber(v); };
        rows.columns.append(column);
    }
    // The pointer stays valid after this method returns, because the session's connection is never
    // destroyed.
    rows.conn = &qm::session::Conn();
    rows.sql = m_store.termOfClassSql();
    // The values belong to the statement above, so the two must change together.
    rows.values = qm::ScoreStore::termOfClassValues(chosenTerm(), pane().selectedClassId());
    return rows;
}

// Defined here because unique_ptr needs the complete Ui::FrmScore to delete it, which
// ui_FrmScore.h supplies.
FrmScore::~FrmScore() = default;

qm::ui::ClassStudentPane& FrmScore::pane() const
{
    return *m_ui->Pane;
}

QString FrmScore::firstYear() const
{
    return m_ui->CboYear1->selectedText();
}

QString FrmScore::secondYear() const
{
    return m_ui->CboYear2->selectedText();
}

QString FrmScore::term() const
{
    return m_ui->CboTerm->selectedText();
}

void FrmScore::showChosen()
{
    if (pane().list().count() > 0)
        ShowScoreDetail(pane().shownStudentId());
}

void FrmScore::ShowScoreDetail(const QString& stuId)
{
    // No stored evaluation becomes an empty map, so the card is loaded without values but the
    // student's number and name still appear.
    showScore(m_store.find(chosenTerm(), stuId).value_or(QVariantMap()));
}

void FrmScore::showScore(const QVariantMap& score)
{
    m_card->load(score);
    const qm::ui::ClassStudentPane& p = pane();
    // The student's number and name are not among kScoreFields, so the card's field map does not
    // fill them; they come from the pane's selection.
    m_ui->txtStuNo->setText(p.selectedStudentNo());
    m_ui->txtStuName->setText(p.selectedStudentName());
}

void FrmScore::ClearScoreDetail()
{
    m_card->clear();
    m_ui->txtStuNo->clear();
    m_ui->txtStuName->clear();
}

QString FrmScore::chosenScoreId()
{
    // Asks the store each time instead of remembering the shown record, so an evaluation added or
    // deleted elsewhere is noticed. An empty result means that there is none.
    const std::optional<QVariantMap> score = m_store.find(chosenTerm(), pane().shownStudentId());
    return score ? score->value(QStringLiteral("ID")).toString() : QString();
}

bool FrmScore::requireStudents()
{
    if (pane().list().count() > 0)
        return true;
    qm::ui::notice(this, QStringLiteral("没有学生记录"));
    return false;
}

FrmScoreUpdate::Input FrmScore::editorInput(const QString& scoreId) const
{
    const qm::ui::ClassStudentPane& p = pane();
    return {p.shownStudentId(), p.selectedStudentNo(), p.selectedStudentName(), chosenTerm(), scoreId, m_today};
}

void FrmScore::onAdd()
{
    if (!requireStudents())
        return;
    // Checked before the store is asked, so a pair such as 2023 and 2025 is refused whether or not
    // a record exists.
    if (!qm::consecutiveYears(chosenTerm())) {
        qm::ui::notice(this, QStringLiteral("学年设置错误，请重新设置"));
        return;
    }
    // Three outcomes: no value means the read gave no answer and ends the action, true refuses a
    // second evaluation for the term, and false goes on to the editor.
    const std::optional<bool> taken = qm::ui::guarded(this, [this] { return !chosenScoreId().isEmpty(); });
    if (!taken)
        return;
    if (*taken) {
        qm::ui::notice(this, QStringLiteral("当前学生的测评记录已经存在，不能再次添加"));
        return;
    }
    // The empty identifier goes with Add mode, as there is no record yet. Without a result from
    // the editor the card is left alone.
    if (const auto stored = qm::ui::runEditor<FrmScoreUpdate>(this, qm::ui::EditorMode::Add, editorInput({})))
        showScore(*stored);
}

// Gives the identifier of the chosen evaluation, or no value when there are no students, no
// evaluation or no answer from the read. Callers therefore need a single test; `whenNone` is shown
// only when the read worked and found nothing.
std::optional<QString> FrmScore::requireScore(const QString& whenNone)
{
    if (!requireStudents())
        return std::nullopt;
    const std::optional<QString> id = qm::ui::guarded(this, [this] { return chosenScoreId(); });
    if (id && id->isEmpty()) {
        qm::ui::notice(this, whenNone);
        return std::nullopt;
    }
    return id;
}

void FrmScore::onEdit()
{
    const std::optional<QString> id = requireScore(QStringLiteral("当前学生尚无测评记录，不能修改"));
    if (!id)
        return;
    // An evaluation deleted by another user while the editor was open comes back
    // empty: the card then shows that there is none.
    if (const auto stored = qm::ui::runEditor<FrmScoreUpdate>(this, qm::ui::EditorMode::Change, editorInput(*id)))
        showScore(*stored);
}

void FrmScore::onDelete()
{
    const std::optional<QString> id = requireScore(QStringLiteral("当前学生尚无测评记录，不能删除"));
    if (!id)
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前的测评记录吗？")))
        return;
    qm::ui::guard(this, [&] {
        // If remove() throws, the clearing is skipped and the card keeps the evaluation.
        m_store.remove(*id);
        ClearScoreDetail();
    });
}

void FrmScore::onOrder()
{
    if (!requireStudents())
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要重新计算名次吗？")))
        return;
    const bool done = qm::ui::guard(this, [this] {
        // Ranking covers the chosen class and term, not just the student on show, so the card is
        // read again afterwards to pick up a changed place.
        m_store.rank(chosenTerm(), pane().selectedClassId());
        showChosen();
    });
    // Tied to the guard's result, so completion is not announced when ranking or the reading after
    // it failed.
    if (done)
        qm::ui::information(this, QStringLiteral("计算名次完成！"));
}
