/*
 * Runs a student search and shows its result across eight tabs, with printing and workbook
 * exports. The conditions become one stored filter, and the paged grid, the count, the term
 * evaluations, the prints and the exports all work from it. The paged student set carries the
 * current student, from which refreshTab fills just the tab in view; the archive tab follows the
 * class tree instead. The number found is counted after the query returns, or at once when a
 * button needs it. A set is unbound from its grid before it is closed or reopened, and bound again
 * afterwards.
 */
#include "query/FrmQuery.h"

#include "ui_FrmQuery.h"

#include "archives/ArchiveCard.h"
#include "classes/ClassStore.h"
#include "controls/ChildWindow.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Error.h"
#include "data/PagedQuery.h"
#include "data/Recordset.h"
#include "domain/ArchiveFields.h"
#include "domain/Keys.h"
#include "domain/RecordKind.h"
#include "domain/SchoolYear.h"
#include "domain/ScoreNumbers.h"
#include "domain/Session.h"
#include "domain/StudentFields.h"
#include "find/SessionIndex.h"
#include "reports/RegistrationForm.h"
#include "session/FieldMap.h"
#include "session/Guard.h"
#include "session/LoadClassTree.h"
#include "session/PagedFeed.h"
#include "session/SchoolTermLists.h"
#include "session/ShowPhoto.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QSignalBlocker>

using qm::CellKind;

namespace {

// How the workbook writes each column of the two exports (QueryStore::openStudentExport,
// openStudentScoreExport and openTermScoreExport), in their order.
const QList<CellKind> kStudentExportKinds{
    CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Date, CellKind::Text, CellKind::Text,
    CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
    CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text};

// Kinds are matched to columns by position, so this list has to follow the export statement's
// column order. The fourth column is a date, the fifth to twelfth are numbers, and the rest are
// text. A column inserted in the middle of the statement without a kind here would shift the kind
// of each one after it.
const QList<CellKind> kScoreExportKinds{CellKind::Text,   CellKind::Text,   CellKind::Text,   CellKind::Date,
                                        CellKind::Number, CellKind::Number, CellKind::Number, CellKind::Number,
                                        CellKind::Number, CellKind::Number, CellKind::Number, CellKind::Number,
                                        CellKind::Text};

// Exports longer than this show their progress.
constexpr int kProgressFrom = 5000;

const QString kNone = QStringLiteral("0");
// The found students' pages the grid holds (256 rows each).
constexpr int kHeldPages = 32;

// Has the shape a grid column expects of its formatter; the evaluation grid uses it for its eight
// numeric columns.
QString numberText(const QVariant& v)
{
    return qm::plainNumber(v);
}

// Shared layout of the prize, punishment and grade grids, which differ in field names and captions
// but open with the student's name. Captions are decoded as UTF-8 because they are Chinese; field
// names go through QLatin1String and so have to stay plain ASCII.
QList<qm::GridColumn> recordColumns(const char* date, const char* dateCaption, const char* reason,
                                    const char* reasonCaption, const char* detail, const char* detailCaption)
{
    return {{QStringLiteral("学生姓名"), QStringLiteral("StuName"), 1000},
            {QString::fromUtf8(dateCaption), QLatin1String(date), 1200},
            {QString::fromUtf8(reasonCaption), QLatin1String(reason), 2400},
            {QString::fromUtf8(detailCaption), QLatin1String(detail), 3000}};
}

// The deferred count of the students found.
QEvent::Type countEvent()
{
    // Registered once per process on first use, so the code that posts the event and the code that
    // receives it compare the same number, whichever window asks.
    static const auto type = QEvent::Type(QEvent::registerEventType());
    return type;
}

} // namespace

// Members are built in the order the header declares them, not the order written here: m_rsQuery,
// then m_pages, which refers to it, then m_feed, which refers to m_pages. Moving those
// declarations would hand out references to objects not yet made. Destruction runs the other way,
// so the feed goes before what it reads.
FrmQuery::FrmQuery(QWidget* parent, const QDate& today)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmQuery>()), m_rsQuery(std::make_unique<qm::Recordset>()),
      m_pages(std::make_unique<qm::PagedQuery>(*m_rsQuery)),
      m_feed(std::make_unique<qm::ui::PagedFeed>(this, *m_pages, [this] { refreshTab(); })),
      m_rsFamily(std::make_unique<qm::Recordset>()), m_rsPrize(std::make_unique<qm::Recordset>()),
      m_rsPunish(std::make_unique<qm::Recordset>()), m_rsGrade(std::make_unique<qm::Recordset>()),
      m_rsScore(std::make_unique<qm::Recordset>()), m_today(today)
{
    m_ui->setupUi(this);
    // The grid holds the pages near the rows it shows, whatever the number found.
    m_pages->setWindow(kHeldPages);
    // An option under the conditions: 姓名 read as the quick find reads it (zs, zhangs,
    // z三); off by default, when the name is a contains-match.
    m_namePinyin = new QCheckBox(QStringLiteral("姓名按拼音或首字母匹配"), m_ui->Frame4);
    m_namePinyin->setObjectName(QStringLiteral("chkQNamePinyin"));
    // The row index equals the present row count, so the box lands in a new row below the existing
    // conditions, spanning four columns from the second.
    m_ui->conditions->addWidget(m_namePinyin, m_ui->conditions->rowCount(), 0, 1, 4);
    // The archive card beside the list of tab 7, with the download link beside the number.
    const qm::ui::BuiltArchiveCard archiveCard =
        qm::ui::buildArchiveCard(m_ui->tab7, QStringLiteral("Frame3"), qm::ui::ArchiveCardUse::QueryTab);
    m_download = qm::ui::makeCardLink(QStringLiteral("Lbl_Download"), QStringLiteral("下  载"), archiveCard.frame);
    archiveCard.grid->addWidget(m_download, 0, 2);
    m_ui->tab7Layout->addWidget(archiveCard.frame, 1);
    m_card = std::make_unique<qm::ui::FieldMap>(this, qm::kStudentFields, qm::ui::FieldMap::Side::Card);
    m_archiveCard = std::make_unique<qm::ui::FieldMap>(this, qm::kArchiveFields, qm::ui::FieldMap::Side::Card);

    // The card: captions 9-point bold 宋体, values purple 9-point 宋体.
    QFont captionFont(QStringLiteral("宋体"), 9);
    captionFont.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                             QStringLiteral("Noto Sans CJK SC")});
    // Copied before bold is switched on, so values share the caption's family list and size but
    // keep the normal weight.
    QFont valueFont = captionFont;
    captionFont.setBold(true);
    for (QLabel* label : m_ui->Frame1->findChildren<QLabel*>()) {
        // The object name decides the look: a label added to this frame without the "Cap_" prefix
        // is styled as a purple value.
        const bool caption = label->objectName().startsWith(QLatin1String("Cap_"));
        label->setFont(caption ? captionFont : valueFont);
        label->setContentsMargins(3, 2, 3, 2);
        if (!caption)
            label->setStyleSheet(QStringLiteral("color: purple;"));
    }
    // Room for three lines of text plus the two pixels of margin above and below set in the loop:
    // with a line spacing of 15 the label is at least 49 high.
    m_ui->Lbl_Memo->setMinimumHeight(QFontMetrics(valueFont).lineSpacing() * 3 + 4);

    connect(m_download, &QPushButton::clicked, this, &FrmQuery::onDownload);
    // Stays hidden until ShowQueryArcDetail finds an archive that has a document.
    m_download->hide();

    m_ui->dg_Student->setSortable(false); // its own model sorts it
    m_ui->dg_Student->setColumns({{QStringLiteral("学号"), QStringLiteral("StuNo"), 1500},
                                  {QStringLiteral("姓名"), QStringLiteral("StuName"), 900},
                                  {QStringLiteral("性别"), QStringLiteral("Sex"), 500},
                                  {QStringLiteral("出生日期"), QStringLiteral("Birth"), 1400},
                                  {QStringLiteral("民族"), QStringLiteral("Nationality"), 600},
                                  {QStringLiteral("政治面貌"), QStringLiteral("Political_Party"), 900},
                                  {QStringLiteral("籍贯"), QStringLiteral("Family_Place"), 900},
                                  {QStringLiteral("宿舍号"), QStringLiteral("DormRoom"), 800},
                                  {QStringLiteral("宿舍电话"), QStringLiteral("DormRoom_phone"), 1100},
                                  {QStringLiteral("移动电话"), QStringLiteral("Mobile"), 1300},
                                  {QStringLiteral("身份证号"), QStringLiteral("Id_Card"), 2100},
                                  {QStringLiteral("家庭地址"), QStringLiteral("Address"), 2400},
                                  {QStringLiteral("邮政编码"), QStringLiteral("PostCard"), 900},
                                  {QStringLiteral("家庭电话"), QStringLiteral("Family_Phone"), 1200},
                                  {QStringLiteral("担任职务"), QStringLiteral("Duty"), 900},
                                  {QStringLiteral("备注"), QStringLiteral("Memo"), 2000},
                                  {QStringLiteral("所在院系"), QStringLiteral("Department"), 1300},
                                  {QStringLiteral("所在班级"), QStringLiteral("ClassName"), 1300}});
    m_ui->dg_Family->setColumns({{QStringLiteral("姓名"), QStringLiteral("Name"), 1155},
                                 {QStringLiteral("性别"), QStringLiteral("Sex"), 555},
                                 {QStringLiteral("与本人关系"), QStringLiteral("Relationship"), 1050},
                                 {QStringLiteral("工作单位"), QStringLiteral("WorkingOrg"), 2070},
                                 {QStringLiteral("联系电话"), QStringLiteral("Phone"), 1140},
                                 {QStringLiteral("备注"), QStringLiteral("Memo"), 1500}});
    m_ui->dg_Prize->setColumns(recordColumns("PDate", "奖励日期", "PReason", "奖励原因", "PDetail", "详细说明"));
    m_ui->dg_Punish->setColumns(recordColumns("PDate", "惩罚日期", "PReason", "惩罚原因", "PDetail", "详细说明"));
    m_ui->dg_Grade->setColumns(recordColumns("GDate", "通过日期", "GName", "考工考级名称", "GMemo", "备注"));
    m_ui->dg_Score->setColumns({{QStringLiteral("学生学号"), QStringLiteral("StuNo"), 1500},
                                {QStringLiteral("学生姓名"), QStringLiteral("StuName"), 900},
                                {QStringLiteral("学年"), QStringLiteral("SYear"), 1500},
                                {QStringLiteral("测评日期"), QStringLiteral("SDate"), 1400},
                                {QStringLiteral("德育分数"), QStringLiteral("SMoral"), 900, numberText},
                                {QStringLiteral("德育所占比例(%)"), QStringLiteral("SMoralPer"), 1500, numberText},
                                {QStringLiteral("智育分数"), QStringLiteral("SMind"), 900, numberText},
                                {QStringLiteral("智育所占比例(%)"), QStringLiteral("SMindPer"), 1500, numberText},
                                {QStringLiteral("体育分数"), QStringLiteral("SGmy"), 900, numberText},
                                {QStringLiteral("体育所占比例(%)"), QStringLiteral("SGmyPer"), 1500, numberText},
                                {QStringLiteral("合计"), QStringLiteral("STotal"), 900, numberText},
                                {QStringLiteral("名次"), QStringLiteral("SOrder"), 600, numberText},
                                {QStringLiteral("备注"), QStringLiteral("SMemo"), 1500}});
    // The number a third of the list, the name the rest.
    m_ui->ListView1->setColumns({{QStringLiteral("档案编号"), 1500}, {QStringLiteral("档案名称"), 0}});

    // The condition frame, empty.
    m_ui->CboQSex->addItems(qm::sexChoices());
    // A filled combo box would select its first entry, and conditions() reads the box's text, so
    // without these two lines the first query would be limited to one sex.
    m_ui->CboQSex->setCurrentIndex(-1);
    m_ui->CboQSex->clearEditText();
    m_ui->DtQBirth1->clear();
    m_ui->DtQBirth2->clear();

    // The evaluation boxes: this term chosen, disabled while Option1 is chosen.
    qm::ui::offerSchoolTerms(*m_ui->CboYear1, *m_ui->CboYear2, *m_ui->CboTerm, today);
    // The order of the entries matters: scoreOrder() takes index 1 as ordering by rank.
    m_ui->CboASC->addItems({QStringLiteral("学号"), QStringLiteral("名次")});
    m_ui->CboASC->setSelectedIndex(0);
    for (QWidget* box : {static_cast<QWidget*>(m_ui->CboYear1), static_cast<QWidget*>(m_ui->CboYear2),
                         static_cast<QWidget*>(m_ui->CboTerm), static_cast<QWidget*>(m_ui->CboASC)})
        box->setEnabled(false);

    qm::ui::openClassTree(*m_ui->TreeView1, qm::ClassStore(qm::session::Conn()).all());
    // No rows at all until the first query: the grid shows its columns only.
    store().openNoStudents(*m_rsQuery);
    m_ui->dg_Student->bind(m_rsQuery.get());
    m_ui->Lab_StuCount->setText(QString::number(m_rsQuery->recordCount()));
    // Done before the tab signal is connected below, so choosing the first tab does not call
    // refreshTab while the window is still being built.
    m_ui->SSTab1->setCurrentIndex(Students);
    // The found students are read a page at a time as the grid scrolls; a click on a
    // column's caption orders them by it, a second click the other way.
    m_ui->dg_Student->recordsetModel()->setFeed(m_feed.get());
    {
        const QSignalBlocker quiet(m_ui->dg_Student->horizontalHeader());
        m_ui->dg_Student->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    // Turning sorting on makes the view sort at once by the section its header marks. The header
    // was set to mark none (-1) just before, so the students start in the default order.
    m_ui->dg_Student->setSortingEnabled(true);
    m_ui->dg_Student->horizontalHeader()->setSectionsClickable(true);

    connect(m_ui->cmdQuery, &QPushButton::clicked, this, [this] { qm::ui::guard(this, [this] { runQuery(); }); });
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    connect(m_ui->SSTab1, &QTabWidget::currentChanged, this, [this] { qm::ui::guard(this, [this] { refreshTab(); }); });
    // On the other tabs a newly chosen node has no immediate effect; it is read as a condition by
    // the next query.
    connect(m_ui->TreeView1, &qm::ui::KeyedTree::nodeChosen, this, [this] {
        if (m_ui->SSTab1->currentIndex() == Archives)
            qm::ui::guard(this, [this] { ShowClassArchives(selectedClassId()); });
    });
    connect(m_ui->ListView1, &qm::ui::KeyedList::entryChosen, this, &FrmQuery::onArchiveChosen);
    connect(m_ui->Option1, &QRadioButton::clicked, this, &FrmQuery::onScoreOption);
    connect(m_ui->Option2, &QRadioButton::clicked, this, &FrmQuery::onScoreOption);
    // Connected after the boxes got their first values, so filling them does not reach onScoreBox.
    for (qm::ui::DropDown* box : {m_ui->CboYear1, m_ui->CboYear2, m_ui->CboTerm, m_ui->CboASC})
        connect(box, &qm::ui::DropDown::selectionChanged, this, &FrmQuery::onScoreBox);
    connect(m_ui->cmdStuExport, &QPushButton::clicked, this, &FrmQuery::onStudentExport);
    connect(m_ui->cmdPrint, &QPushButton::clicked, this, &FrmQuery::onPrint);
    connect(m_ui->cmdScoreExport, &QPushButton::clicked, this, &FrmQuery::onScoreExport);

    // Enter in a condition runs the query as Esc does.
    qm::ui::setUpChildWindow(this, 10875, 6330, m_ui->cmdQuery, m_ui->cmdQuery);
}

const QList<CellKind>& FrmQuery::studentExportKinds()
{
    return kStudentExportKinds;
}

FrmQuery::~FrmQuery()
{
    // The grids are child widgets, which the QWidget base destroys after this class's members are
    // gone. Without this the grids would for a while point at a destroyed feed and destroyed
    // record sets.
    m_ui->dg_Student->recordsetModel()->setFeed(nullptr);
    for (qm::ui::RecordGrid* grid :
         {m_ui->dg_Student, m_ui->dg_Family, m_ui->dg_Prize, m_ui->dg_Punish, m_ui->dg_Grade, m_ui->dg_Score})
        grid->bind(nullptr);
}

qm::QueryStore FrmQuery::store()
{
    // A light object made for each call on the session's current connection; nothing of it is kept
    // between calls.
    return qm::QueryStore(qm::session::Conn());
}

QString FrmQuery::selectedClassId() const
{
    // Tree keys are not ids: classIdOf takes the id out of the key. With no node selected the
    // result is "0".
    const QString key = m_ui->TreeView1->selectedKey();
    return key.isEmpty() ? kNone : qm::classIdOf(key);
}

QString FrmQuery::currentStudentId() const
{
    // A student is current only when the set is open, has rows and stands on one of them. Past
    // either end there is no row to read StuID from, so "0" is returned, which refreshTab and the
    // statements receive as no student.
    const qm::Recordset& rs = *m_rsQuery;
    if (!rs.isOpen() || rs.recordCount() == 0 || rs.eof() || rs.bof())
        return kNone;
    return rs.text(QStringLiteral("StuID"));
}

// --- the query ---

qm::query::FilterInput FrmQuery::conditions() const
{
    qm::query::FilterInput in;
    in.classId = selectedClassId();
    in.stuNo = m_ui->txtQStuNo->text();
    in.stuName = m_ui->txtQStuName->text();
    // The id list is filled only when the box is ticked and the name is not blank, so a tick
    // beside an empty name adds no condition. The typed name is passed on in both cases.
    if (m_namePinyin->isChecked() && !in.stuName.trimmed().isEmpty())
        in.nameMatches = qm::find::SessionIndex::instance().index().idsMatchingName(in.stuName);
    in.sex = m_ui->CboQSex->currentText();
    in.birthFrom = m_ui->DtQBirth1->date();
    in.birthUntil = m_ui->DtQBirth2->date();
    in.dormRoom = m_ui->txtQDormRoom->text();
    in.idCard = m_ui->txtQId_Card->text();
    return in;
}

void FrmQuery::runQuery()
{
    // Built before anything is closed: if reading the conditions raises, the former filter and its
    // students stay together. Later edits to the condition boxes do not touch m_Filter, so counts,
    // exports and prints keep describing the students last queried.
    m_Filter = store().filter(conditions());
    // A new query comes in the default order, by number.
    {
        // Sorting is enabled by now, so moving the indicator with signals on would sort the old
        // result just before it is thrown away.
        const QSignalBlocker quiet(m_ui->dg_Student->horizontalHeader());
        m_ui->dg_Student->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    }
    m_ui->dg_Student->bind(nullptr);
    m_rsQuery->close();
    // Zero, not none, while the set is being opened: if open() raises, the window stands at nobody
    // found and a count event still in the queue does nothing. Only after a successful open is the
    // value reset to none, which asks for a count.
    m_found = 0;
    m_pages->open(qm::session::Conn(), qm::QueryStore::pagedStudents(m_Filter));
    m_ui->dg_Student->bind(m_rsQuery.get());
    // The count reads through every student found: it comes after the first screen,
    // whose paint is already waiting at the same (low) priority.
    m_found.reset();
    m_ui->Lab_StuCount->clear();
    // Two quick queries may leave two events waiting; the first to arrive counts with the latest
    // filter and the second finds m_found already set.
    QCoreApplication::postEvent(this, new QEvent(countEvent()), Qt::LowEventPriority);
    // The tab in view may be showing the former query's student, so it is filled again from the
    // new set.
    refreshTab();
}

// Counts at most once per query and remembers the answer. If the count raises, m_found stays none
// and the next caller tries again. With 3000 students found, the label shows 3000 and the paged
// set is told 3000, though only its first page may have been read.
qint64 FrmQuery::foundCount()
{
    if (!m_found) {
        m_found = store().countStudents(m_Filter);
        m_ui->Lab_StuCount->setText(QString::number(*m_found));
        // The grid's rows grow from the first page to every student found.
        m_pages->showCount(*m_found);
    }
    return *m_found;
}

void FrmQuery::customEvent(QEvent* event)
{
    // When a button asked for the count before this event arrived, the number is already there and
    // nothing is read again.
    if (event->type() == countEvent() && !m_found)
        qm::ui::guard(this, [this] { foundCount(); });
    QWidget::customEvent(event);
}

// --- the tabs ---

void FrmQuery::refreshTab()
{
    // Only the visible tab is loaded; another is filled when it is chosen. This runs after a
    // query, on a change of tab and from the paged feed's callback. The student list itself needs
    // nothing here and falls to the default case.
    const QString stuId = currentStudentId();
    switch (m_ui->SSTab1->currentIndex()) {
    case Card:
        // The card reads the set's current row directly, so it must not be loaded when there is
        // none.
        if (stuId == kNone)
            ClearStudentCard();
        else
            ShowStudentCard(stuId);
        break;
    case Family:
        ShowFamily(stuId);
        break;
    case Prizes:
        ShowPrize(stuId);
        break;
    case Punishments:
        ShowPunish(stuId);
        break;
    case Grades:
        ShowGrade(stuId);
        break;
    case Scores:
        ShowScore(stuId);
        break;
    case Archives:
        ShowClassArchives(selectedClassId());
        break;
    default:
        break;
    }
}

void FrmQuery::ClearStudentCard()
{
    m_card->clear();
    m_ui->Image1->clear();
}

void FrmQuery::ShowStudentCard(const QString& stuId)
{
    // The fields come from the row already read, while the photo is fetched separately by id. The
    // image box is emptied first so that a student with no readable photo never appears beside the
    // previous student's picture.
    m_card->load(*m_rsQuery);
    m_ui->Image1->clear();
    qm::Recordset photo;
    if (!store().openPhoto(photo, stuId))
        return; // removed by another user since the query
    // A photo that cannot be shown is reported on its own and leaves an empty box.
    qm::ui::guard(this, [&] { qm::ui::ShowPhoto(m_ui->Image1, photo); });
}

void FrmQuery::ShowFamily(const QString& stuId)
{
    // If the statement raises, the grid stays unbound and shows no rows, not those of another
    // student.
    m_ui->dg_Family->bind(nullptr);
    m_rsFamily->close();
    store().openFamily(*m_rsFamily, stuId);
    m_ui->dg_Family->bind(m_rsFamily.get());
}

void FrmQuery::showRecords(qm::ui::RecordGrid& grid, qm::Recordset& rs, const qm::records::RecordKind& kind,
                           const QString& stuId)
{
    // The record set and grid must be a matching pair, since the set is reused for each student
    // and the grid keeps pointing at it after the return.
    grid.bind(nullptr);
    rs.close();
    store().openRecords(rs, kind, stuId);
    grid.bind(&rs);
}

void FrmQuery::ShowPrize(const QString& stuId)
{
    showRecords(*m_ui->dg_Prize, *m_rsPrize, qm::records::kPrizeKind, stuId);
}

void FrmQuery::ShowPunish(const QString& stuId)
{
    showRecords(*m_ui->dg_Punish, *m_rsPunish, qm::records::kPunishKind, stuId);
}

void FrmQuery::ShowGrade(const QString& stuId)
{
    showRecords(*m_ui->dg_Grade, *m_rsGrade, qm::records::kGradeKind, stuId);
}

qm::QueryStore::Term FrmQuery::chosenTerm() const
{
    return {m_ui->CboYear1->selectedText(), m_ui->CboYear2->selectedText(), m_ui->CboTerm->selectedText()};
}

qm::QueryStore::ScoreOrder FrmQuery::scoreOrder() const
{
    // Any index other than 1, including -1 for nothing chosen, orders by student number.
    return m_ui->CboASC->selectedIndex() == 1 ? qm::QueryStore::ScoreOrder::Rank
                                              : qm::QueryStore::ScoreOrder::StudentNumber;
}

void FrmQuery::ShowScore(const QString& stuId)
{
    m_ui->dg_Score->bind(nullptr);
    m_rsScore->close();
    // With Option1 the rows are one student's evaluations. Otherwise they are the chosen term's
    // evaluations for the students of the last query's filter, and stuId plays no part.
    // onScoreExport makes the same choice, and the two have to stay in step for the workbook to
    // match the grid.
    if (m_ui->Option1->isChecked())
        store().openStudentScores(*m_rsScore, stuId);
    else
        store().openTermScores(*m_rsScore, chosenTerm(), m_Filter, scoreOrder());
    m_ui->dg_Score->bind(m_rsScore.get());
}

void FrmQuery::onScoreOption()
{
    // This local flag hides the method of the same name inside this function; the method is still
    // what ShowScore uses to read the boxes.
    const bool chosenTerm = m_ui->Option2->isChecked();
    for (QWidget* box : {static_cast<QWidget*>(m_ui->CboYear1), static_cast<QWidget*>(m_ui->CboYear2),
                         static_cast<QWidget*>(m_ui->CboTerm), static_cast<QWidget*>(m_ui->CboASC)})
        box->setEnabled(chosenTerm);
    qm::ui::guard(this, [this] { ShowScore(currentStudentId()); });
}

void FrmQuery::onScoreBox()
{
    // The grid always shows the term the boxes show.
    if (!m_ui->Option2->isChecked())
        return;
    // An index below zero means a box with nothing chosen, which would give chosenTerm() an
    // incomplete term. The order box is not tested because scoreOrder() has an answer for that
    // case.
    if (m_ui->CboYear1->selectedIndex() < 0 || m_ui->CboYear2->selectedIndex() < 0 ||
        m_ui->CboTerm->selectedIndex() < 0)
        return;
    qm::ui::guard(this, [this] { ShowScore(currentStudentId()); });
}

// --- the archive tab ---

void FrmQuery::ShowClassArchives(const QString& classId)
{
    qm::ui::KeyedList& list = *m_ui->ListView1;
    list.clearEntries();
    QList<qm::ui::ListEntry> entries;
    // Each entry is keyed by the archive's id, so a selection can be turned back into an id with
    // entryIdOf even though the list shows only number and name.
    for (const qm::QueryStore::ArchiveEntry& a : store().classArchives(classId))
        entries.append({qm::entryKeyOf(a.id), a.arcNo, {a.arcName}});
    list.addEntries(entries);
    // A class without archives must also empty the card, or it would go on showing an archive of
    // the node chosen before.
    if (list.count() == 0)
        ClearQueryArcDetail();
    else
        ShowQueryArcDetail(qm::entryIdOf(list.key(list.currentIndex())));
}

void FrmQuery::ClearQueryArcDetail()
{
    m_archiveCard->clear();
    m_download->hide();
}

void FrmQuery::ShowQueryArcDetail(const QString& arcId)
{
    // Three outcomes: no value when the archive is gone, false when it exists without a document,
    // true when it has one. Only the last shows the download link.
    const std::optional<bool> withDocument = qm::ui::showArchiveCard(*m_archiveCard, arcId);
    if (!withDocument) {
        ClearQueryArcDetail(); // removed by another user since the list was read
        return;
    }
    m_download->setVisible(*withDocument);
}

void FrmQuery::onArchiveChosen()
{
    const qm::ui::KeyedList& list = *m_ui->ListView1;
    // An empty list has no current key to turn into an id.
    if (list.count() == 0)
        return;
    qm::ui::guard(this, [&] { ShowQueryArcDetail(qm::entryIdOf(list.key(list.currentIndex()))); });
}

void FrmQuery::onDownload()
{
    const qm::ui::KeyedList& list = *m_ui->ListView1;
    if (list.count() == 0)
        return;
    // Taken once before the dialog runs, so a reload after a failure concerns the same archive the
    // download was asked for.
    const QString arcId = qm::entryIdOf(list.key(list.currentIndex()));
    // What another user changed meanwhile shows on the card.
    if (qm::ui::downloadDocument(this, m_dialog, arcId) == qm::ui::DownloadResult::Failed)
        qm::ui::guard(this, [&] { ShowQueryArcDetail(arcId); });
}

// --- the exports ---

QString FrmQuery::askWorkbookPath()
{
    // The dialog object is shared with the document download, so name, filter and extension are
    // set anew each time and nothing left by a download shows up here.
    m_dialog.setFileName(QString());
    m_dialog.setFilter(qm::kWorkbookFilter);
    m_dialog.setDefaultExt(QStringLiteral("xlsx"));
    if (!m_dialog.showSave(this))
        return {};
    return m_dialog.fileName();
}

bool FrmQuery::writeWorkbook(const qm::QueryStore::Statement& statement, const QString& path,
                             const QList<CellKind>& kinds)
{
    // Counted from the statement itself and not from foundCount(), because an evaluation export
    // can have a different number of rows than there are students.
    const qint64 rows = store().countRows(statement);
    // Exactly 1048575 rows still fit below the header; 1048576 are refused before a file is
    // started.
    if (rows > qm::kMaxExportRows) {
        qm::ui::notice(this, QStringLiteral("导出的数据超过%1行，无法导出").arg(qm::kMaxExportRows));
        return false;
    }
    qm::ui::ProgressDialog progress(this);
    // The rows are read from the connection as they are written, not from the grid's set, which
    // holds only some pages. An export of 5000 rows runs without the progress dialog, one of 5001
    // gets it.
    return qm::ExportToExcel(qm::session::Conn(), statement.sql, statement.values, rows, path, kinds,
                             rows > kProgressFrom ? &progress : nullptr);
}

void FrmQuery::onPrint()
{
    // An empty result means the count failed, which is different from a count of zero handled
    // below.
    const std::optional<qint64> found = qm::ui::guarded(this, [this] { return foundCount(); });
    if (!found)
        return;
    if (*found == 0) {
        qm::ui::notice(this, QStringLiteral("没有学生记录"));
        return;
    }
    // Every student found, in the grid's order, read again rather than only the rows
    // the grid has read so far.
    QStringList students;
    // Uses the paged set's current ordering, so the forms follow the column the user last sorted
    // by.
    if (!qm::ui::guard(this, [&] { students = store().studentIds(m_Filter, m_pages->orderBy()); }))
        return;
    qm::reports::previewRegistrationForms(this, students);
}

// The statement comes as a function so that it is built under the guard and only after a path was
// chosen; a cancelled dialog builds nothing.
void FrmQuery::exportWorkbook(const QString& whenEmpty, const std::function<qm::QueryStore::Statement()>& statement,
                              const QList<qm::CellKind>& kinds)
{
    const std::optional<qint64> found = qm::ui::guarded(this, [this] { return foundCount(); });
    if (!found)
        return;
    // This tests the students found, not the statement's own rows, for the evaluation export as
    // well.
    if (*found == 0) {
        qm::ui::notice(this, whenEmpty);
        return;
    }
    const QString path = askWorkbookPath();
    if (path.isEmpty())
        return;
    // Stays false when the guard caught an error or writeWorkbook refused or was stopped, so the
    // success message appears only for a finished file.
    bool written = false;
    qm::ui::guard(this, [&] { written = writeWorkbook(statement(), path, kinds); });
    if (written)
        qm::ui::information(this, QStringLiteral("导出成功！"));
}

void FrmQuery::onStudentExport()
{
    // Takes the filter of the last query and the grid's current ordering, so the workbook lists
    // the students as the grid orders them, including those not yet scrolled to.
    exportWorkbook(
        QStringLiteral("没有可导出的数据"),
        [this] { return qm::QueryStore::studentExport(m_Filter, m_pages->orderBy()); }, kStudentExportKinds);
}

void FrmQuery::onScoreExport()
{
    exportWorkbook(
        QStringLiteral("没有学生数据"),
        [this] {
            // Option1 exports just the current student's evaluations; otherwise the term and order
            // are read from the boxes when the statement is built.
            if (m_ui->Option1->isChecked())
                return qm::QueryStore::studentScoreExport(currentStudentId());
            return qm::QueryStore::termScoreExport(chosenTerm(), m_Filter, scoreOrder());
        },
        kScoreExportKinds);
}
