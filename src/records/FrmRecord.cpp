#include "records/FrmRecord.h"

#include "ui_FrmRecord.h"

#include "controls/ChildWindow.h"
#include "session/ClassStudentPane.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "session/Editing.h"
#include "records/FrmRecordUpdate.h"
#include "controls/KeyedList.h"
#include "controls/MessageBox.h"
#include "data/Recordset.h"
#include "data/Transaction.h"

using qm::records::RecordKind;

FrmRecord::FrmRecord(const RecordKind& kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_ui(std::make_unique<Ui::FrmRecord>()),
      m_records(std::make_unique<qm::Recordset>())
{
    m_ui->setupUi(this);
    setObjectName(QString::fromLatin1(kind.window));
    setWindowTitle(QString::fromUtf8(kind.caption));
    m_records->setObjectName(QString::fromLatin1(kind.resultSet));
    m_ui->DataGrid1->setAccessibleName(QString::fromUtf8(kind.caption));
    QList<qm::GridColumn> columns;
    for (const RecordKind::Column& c : kind.grid)
        columns.append({QString::fromUtf8(c.caption), QString::fromLatin1(c.field), c.widthTwips});
    m_ui->DataGrid1->setColumns(columns);

    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmRecord::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmRecord::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmRecord::onDelete);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });

    qm::ui::ClassStudentPane& p = pane();
    p.setAllEntry(true);
    // A node with students has "<全部>" current at once: its records show. A node
    // without students shows the grid's captions and no rows.
    p.setOnClassChosen([this] {
        if (pane().list().count() > 0)
            studentChosen();
        else
            showRecords(QStringLiteral("1 = 0"), {});
    });
    p.setOnStudentChosen([this] { studentChosen(); });
    p.open();
    qm::ui::setUpChildWindow(this, 10275, 6255, nullptr, m_ui->cmdClose);
}

FrmRecord::~FrmRecord()
{
    m_ui->DataGrid1->bind(nullptr);
    m_records->close();
}

qm::ui::ClassStudentPane& FrmRecord::pane() const
{
    return *m_ui->Pane;
}

void FrmRecord::studentChosen()
{
    const qm::ui::ClassStudentPane& p = pane();
    if (p.list().count() == 0)
        return;
    if (p.allChosen())
        showRecords(QStringLiteral("students.ClassID = ?"), {p.selectedClassId()});
    else
        showRecords(QStringLiteral("students.StuID = ?"), {p.shownStudentId()});
}

void FrmRecord::showRecords(const QString& condition, const QVariantList& params)
{
    qm::Connection& conn = qm::session::Conn();
    const QString table = QString::fromLatin1(m_kind.table);
    // Records whose student is gone drop out of the join.
    const QString sql =
        QStringLiteral("SELECT %1.*, students.StuNo, students.StuName FROM %1 "
                       "INNER JOIN students ON %1.StuID = students.StuID WHERE %2 ORDER BY %3, %1.%4 DESC NULLS LAST")
            .arg(table, condition, conn.orderByText(QStringLiteral("students.StuNo")),
                 QString::fromLatin1(m_kind.dateColumn()));
    m_ui->DataGrid1->bind(nullptr);
    m_records->close();
    m_records->open(conn, sql, params, qm::LockMode::BatchOptimistic);
    m_ui->DataGrid1->bind(m_records.get());
}

bool FrmRecord::hasRecords() const
{
    return m_records->isOpen() && m_records->recordCount() > 0;
}

void FrmRecord::onAdd()
{
    const qm::ui::ClassStudentPane& p = pane();
    if (!p.hasStudents()) {
        qm::ui::notice(this, QStringLiteral("没有学生记录"));
        return;
    }
    if (p.allChosen()) {
        qm::ui::notice(this, QStringLiteral("请选择一个学生"));
        return;
    }
    qm::ui::runEditor<FrmRecordUpdate>(this, qm::ui::EditorMode::Add, m_kind, pane(), *m_records);
}

void FrmRecord::onEdit()
{
    if (!hasRecords()) {
        qm::ui::notice(this, QStringLiteral("没有可修改的记录"));
        return;
    }
    qm::ui::runEditor<FrmRecordUpdate>(this, qm::ui::EditorMode::Change, m_kind, pane(), *m_records);
}

void FrmRecord::onDelete()
{
    if (!hasRecords()) {
        qm::ui::notice(this, QStringLiteral("没有可删除的记录"));
        return;
    }
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前记录吗？")))
        return;
    qm::ui::guard(this, [&] {
        qm::Connection& conn = qm::session::Conn();
        qm::Transaction transaction(conn);
        conn.execute(QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(QString::fromLatin1(m_kind.table)),
                     {m_records->value(QStringLiteral("ID"))});
        transaction.commit();
        // The grid loses the row only once the table has.
        qm::deleteAndMoveOn(*m_records);
    });
}
