#include "evaluations/FrmScore.h"

#include "ui_FrmScore.h"

#include "session/FieldMap.h"
#include "controls/ChildWindow.h"
#include "session/ClassStudentPane.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "session/Editing.h"
#include "evaluations/FrmScoreUpdate.h"
#include "controls/KeyedList.h"
#include "controls/MessageBox.h"
#include "data/Recordset.h"
#include "domain/SchoolYear.h"
#include "domain/ScoreFields.h"
#include "data/Transaction.h"
#include "session/SchoolTermLists.h"

namespace {

// The conditions that pick one student's evaluation for one school year and term.
const QString kTermOfStudent = QStringLiteral("SYear1 = ? AND SYear2 = ? AND STerm = ? AND StuID = ?");

} // namespace

FrmScore::FrmScore(QWidget* parent, const QDate& today)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmScore>()), m_today(today)
{
    m_ui->setupUi(this);
    m_card = std::make_unique<qm::ui::FieldMap>(this, qm::kScoreFields, qm::ui::FieldMap::Side::Card);

    qm::ui::offerSchoolTerms(*m_ui->CboYear1, *m_ui->CboYear2, *m_ui->CboTerm, today);

    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmScore::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmScore::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmScore::onDelete);
    connect(m_ui->cmdOrder, &QPushButton::clicked, this, &FrmScore::onOrder);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    for (qm::ui::DropDown* list : {m_ui->CboYear1, m_ui->CboYear2, m_ui->CboTerm})
        connect(list, &qm::ui::DropDown::selectionChanged, this, [this] {
            if (m_ui->CboYear1->selectedIndex() >= 0 && m_ui->CboYear2->selectedIndex() >= 0 &&
                m_ui->CboTerm->selectedIndex() >= 0)
                qm::ui::guard(this, [this] { showChosen(); });
        });

    qm::ui::ClassStudentPane& p = pane();
    p.setOnClassChosen([this] {
        if (pane().list().count() == 0)
            ClearScoreDetail();
        else
            showChosen();
    });
    p.setOnStudentChosen([this] { showChosen(); });
    p.open();
    qm::ui::setUpChildWindow(this, 10275, 6255, nullptr, m_ui->cmdClose);
}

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
    qm::Recordset rs;
    rs.open(qm::session::Conn(), QStringLiteral("SELECT * FROM Score WHERE ") + kTermOfStudent,
            {firstYear(), secondYear(), term(), stuId});
    if (rs.recordCount() == 0)
        ClearScoreDetail();
    else
        m_card->load(rs);
    rs.close();
    const qm::ui::ClassStudentPane& p = pane();
    m_ui->txtStuNo->setText(p.selectedStudentNo());
    m_ui->txtStuName->setText(p.selectedStudentName());
}

void FrmScore::ClearScoreDetail()
{
    m_card->clear();
    m_ui->txtStuNo->clear();
    m_ui->txtStuName->clear();
}

QString FrmScore::chosenScoreId() const
{
    QSqlQuery q = qm::session::Conn().query(QStringLiteral("SELECT ID FROM Score WHERE ") + kTermOfStudent,
                                      {firstYear(), secondYear(), term(), pane().shownStudentId()});
    return q.next() ? q.value(0).toString() : QString();
}

bool FrmScore::requireStudents()
{
    if (pane().list().count() > 0)
        return true;
    qm::ui::notice(this, QStringLiteral("没有学生记录"));
    return false;
}

void FrmScore::onAdd()
{
    if (!requireStudents())
        return;
    if (secondYear().toInt() != firstYear().toInt() + 1) {
        qm::ui::notice(this, QStringLiteral("学年设置错误，请重新设置"));
        return;
    }
    const std::optional<bool> taken = qm::ui::guarded(this, [this] { return !chosenScoreId().isEmpty(); });
    if (!taken)
        return;
    if (*taken) {
        qm::ui::notice(this, QStringLiteral("当前学生的测评记录已经存在，不能再次添加"));
        return;
    }
    qm::ui::runEditor<FrmScoreUpdate>(this, qm::ui::EditorMode::Add, *this);
}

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
    m_ScoreID = *id;
    qm::ui::runEditor<FrmScoreUpdate>(this, qm::ui::EditorMode::Change, *this);
}

void FrmScore::onDelete()
{
    const std::optional<QString> id = requireScore(QStringLiteral("当前学生尚无测评记录，不能删除"));
    if (!id)
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前的测评记录吗？")))
        return;
    qm::ui::guard(this, [&] {
        qm::session::Conn().execute(QStringLiteral("DELETE FROM Score WHERE ID = ?"), {*id});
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
        qm::Connection& conn = qm::session::Conn();
        // One statement in one transaction: a failure leaves every rank as it was.
        // Higher totals first, null totals after all others, equal totals by student
        // number; 1, 2, 3 … without gaps.
        const QString sql =
            QStringLiteral(
                "UPDATE Score SET SOrder = ranked.rk FROM ("
                "SELECT Score.ID AS rid, ROW_NUMBER() OVER (ORDER BY Score.STotal DESC NULLS LAST, %1) AS rk "
                "FROM Score INNER JOIN students ON Score.StuID = students.StuID "
                "WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ? AND students.ClassID = ?"
                ") AS ranked WHERE Score.ID = ranked.rid")
                .arg(conn.orderByText(QStringLiteral("students.StuNo")));
        qm::Transaction transaction(conn);
        conn.execute(sql, {firstYear(), secondYear(), term(), pane().selectedClassId()});
        transaction.commit();
        showChosen();
    });
    if (done)
        qm::ui::information(this, QStringLiteral("计算名次完成！"));
}
