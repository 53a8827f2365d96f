#include "records/FrmRecord.h"

#include "ui_FrmRecord.h"

#include "classes/ClassStore.h"
#include "controls/ChildWindow.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/MessageBox.h"
#include "data/PagedQuery.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "records/FrmRecordUpdate.h"
#include "reports/GridOutput.h"
#include "session/ClassStudentPane.h"
#include "session/Editing.h"
#include "session/Guard.h"
#include "session/PagedFeed.h"
#include "students/StudentStore.h"

#include <QHeaderView>

using qm::records::RecordKind;

namespace {

const QString kId = QStringLiteral("ID");
const QString kStuId = QStringLiteral("StuID");
const QString kStuNo = QStringLiteral("StuNo");
const QString kStuName = QStringLiteral("StuName");

} // namespace

FrmRecord::FrmRecord(const RecordKind& kind, QWidget* parent)
    : QWidget(parent), m_kind(kind), m_store(qm::session::Conn(), kind), m_ui(std::make_unique<Ui::FrmRecord>()),
      m_records(std::make_unique<qm::Recordset>()), m_pages(std::make_unique<qm::PagedQuery>(*m_records)),
      m_feed(std::make_unique<qm::ui::PagedFeed>(this, *m_pages))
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
    // The grid orders its rows through the paged reading, not among the rows read.
    m_ui->DataGrid1->setSortable(false);
    m_ui->DataGrid1->recordsetModel()->setFeed(m_feed.get());
    m_ui->DataGrid1->setSortingEnabled(true);
    m_ui->DataGrid1->horizontalHeader()->setSectionsClickable(true);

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
            showRecords(m_store.pagedNone());
    });
    p.setOnStudentChosen([this] { studentChosen(); });
    p.open(qm::ClassStore(qm::session::Conn()).all(), qm::studentLists(qm::session::Conn()));
    // 打印 and 导出到Excel take every record of the choice, not only the pages read.
    qm::reports::addGridOutput(
        this, m_ui->buttons, m_ui->cmdClose, [this] { return gridRows(); }, [this] { return outputTitle(); });
    qm::ui::addRefreshKey(this, [this] { qm::ui::guard(this, [this] { refresh(); }); });
    qm::ui::setUpChildWindow(this, 10275, 6255, nullptr, m_ui->cmdClose);
}

FrmRecord::~FrmRecord()
{
    m_ui->DataGrid1->recordsetModel()->setFeed(nullptr);
    m_ui->DataGrid1->bind(nullptr);
    m_records->close();
}

qm::ui::ClassStudentPane& FrmRecord::pane() const
{
    return *m_ui->Pane;
}

void FrmRecord::refresh()
{
    // The record that was current stays current where it is still stored; the rows
    // come in the default order, as after a choice.
    const QVariant key = m_pages->isOpen() ? m_pages->currentKey() : QVariant();
    pane().reload(qm::ClassStore(qm::session::Conn()).all());
    if (!key.isNull() && m_pages->isOpen())
        m_pages->reopenAt(key);
}

qm::reports::GridRows FrmRecord::gridRows() const
{
    return {m_ui->DataGrid1, m_pages.get()};
}

QString FrmRecord::outputTitle() const
{
    // The window's caption and what the grid shows: the class, or the student.
    const qm::ui::ClassStudentPane& p = pane();
    QString of;
    if (p.hasStudents() && !p.allChosen())
        of = p.list().text(p.list().currentIndex());
    else
        of = p.tree().currentIndex().data().toString();
    return of.isEmpty() ? windowTitle() : windowTitle() + QStringLiteral("（") + of + QStringLiteral("）");
}

void FrmRecord::studentChosen()
{
    const qm::ui::ClassStudentPane& p = pane();
    if (p.list().count() == 0)
        return;
    if (p.allChosen())
        showRecords(m_store.pagedForClass(p.selectedClassId()));
    else
        showRecords(m_store.pagedForStudent(p.shownStudentId()));
}

void FrmRecord::showRecords(const qm::PagedStatement& statement)
{
    m_ui->DataGrid1->bind(nullptr);
    m_records->close();
    // A new choice comes in the default order (binding clears the header's mark).
    m_pages->open(qm::session::Conn(), statement);
    m_ui->DataGrid1->bind(m_records.get());
}

void FrmRecord::mirror(const QVariantMap& stored, bool added)
{
    if (m_pages->canFetchMore()) {
        // A row mirrored among a part of the rows would misplace the pages after it.
        qm::ui::guard(this, [&] { m_pages->reopenAt(stored.value(kId)); });
        return;
    }
    if (added)
        m_records->addNew();
    qm::setValues(*m_records, stored);
    m_records->update();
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
    const std::optional<QVariantMap> student = qm::ui::guarded(this, [&] {
        return QVariantMap{
            {kStuId, p.selectedStudentId()}, {kStuNo, p.selectedStudentNo()}, {kStuName, p.selectedStudentName()}};
    });
    if (!student)
        return;
    const std::optional<QVariantMap> stored =
        qm::ui::runEditor<FrmRecordUpdate>(this, qm::ui::EditorMode::Add, m_kind, *student);
    if (!stored)
        return;
    // The new record shows as the grid's last row until the next choice reads the
    // table again in order.
    QVariantMap row = *stored;
    row.insert(kStuNo, student->value(kStuNo));
    row.insert(kStuName, student->value(kStuName));
    mirror(row, true);
}

void FrmRecord::onEdit()
{
    if (!hasRecords()) {
        qm::ui::notice(this, QStringLiteral("没有可修改的记录"));
        return;
    }
    QVariantMap current;
    for (const char* column :
         {"ID", "StuID", "StuName", m_kind.dateColumn(), m_kind.textColumn(0), m_kind.textColumn(1)})
        current.insert(QString::fromLatin1(column), m_records->value(QString::fromLatin1(column)));
    const std::optional<QVariantMap> stored =
        qm::ui::runEditor<FrmRecordUpdate>(this, qm::ui::EditorMode::Change, m_kind, current);
    if (!stored)
        return;
    // The changed record stays in its place.
    mirror(*stored, false);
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
        m_store.remove(m_records->value(kId));
        // The grid loses the row only once the table has.
        qm::deleteAndMoveOn(*m_records);
    });
}
