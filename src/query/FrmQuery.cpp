#include "query/FrmQuery.h"

#include "ui_FrmQuery.h"

#include "session/ArchiveDocument.h"
#include "domain/ArchiveFields.h"
#include "controls/ChildWindow.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "domain/Keys.h"
#include "data/Error.h"
#include "session/FieldMap.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "session/LoadClassTree.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Recordset.h"
#include "reports/RegistrationForm.h"
#include "domain/SchoolYear.h"
#include "domain/ScoreNumbers.h"
#include "session/ShowPhoto.h"
#include "domain/StudentFields.h"
#include "session/SchoolTermLists.h"

#include <QMouseEvent>

using qm::CellKind;
using qm::query::StudentFilter;

namespace {

// The found students: every column of students but the photo (the card reads it
// for one student at a time), the name of the class's parent node and of the class.
const QString kStudentColumns = QStringLiteral(
    "students.StuID, students.ClassID, students.StuNo, students.StuName, students.Sex, students.Birth, "
    "students.Nationality, students.Family_Place, students.Political_Party, students.DormRoom, "
    "students.DormRoom_phone, students.Mobile, students.Family_Phone, students.Address, students.PostCard, "
    "students.Id_Card, students.Duty, students.Memo, Upper.ClassName AS Department, Classes.ClassName AS ClassName");
const QString kStudentsJoined = QStringLiteral(" FROM students INNER JOIN Classes ON students.ClassID = Classes.ClassID"
                                               " LEFT JOIN Classes Upper ON Upper.ClassID = Classes.UpperID");

const QString kStudentExportColumns = QStringLiteral(
    "students.StuNo AS \"学号\", students.StuName AS \"姓名\", students.Sex AS \"性别\", students.Birth AS "
    "\"出生日期\", "
    "students.Nationality AS \"民族\", students.Political_Party AS \"政治面貌\", students.Family_Place AS \"籍贯\", "
    "students.DormRoom AS \"宿舍号\", students.DormRoom_phone AS \"宿舍电话\", students.Mobile AS \"移动电话\", "
    "students.Id_Card AS \"身份证号\", students.Address AS \"家庭地址\", students.PostCard AS \"邮政编码\", "
    "students.Family_Phone AS \"家庭电话\", students.Duty AS \"担任职务\", students.Memo AS \"备注\", "
    "Upper.ClassName AS \"所在院系\", Classes.ClassName AS \"所在班级\"");
const QList<CellKind> kStudentExportKinds{
    CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Date, CellKind::Text, CellKind::Text,
    CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text,
    CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text, CellKind::Text};

const QString kSchoolYearText = QStringLiteral("Score.SYear1 || '～' || Score.SYear2 || '(' || Score.STerm || ')'");
const QString kScoreJoined = QStringLiteral(" FROM Score INNER JOIN students ON Score.StuID = students.StuID");
// Newest school year first, and within one the second term before the first: the
// school-year text would order the terms by the database's text order, which on
// a pinyin order puts 一 (yī) after 二 (èr).
const QString kNewestFirst = QStringLiteral(" ORDER BY Score.SYear1 DESC, Score.SYear2 DESC,"
                                            " CASE Score.STerm WHEN '二' THEN 2 WHEN '一' THEN 1 ELSE 0 END DESC");
const QString kScoreExportColumns =
    QStringLiteral("students.StuNo AS \"学号\", students.StuName AS \"姓名\", ") + kSchoolYearText +
    QStringLiteral(" AS \"学年\", Score.SDate AS \"测评日期\", Score.SMoral AS \"德育分数\", "
                   "Score.SMoralPer AS \"德育所占比例(%)\", Score.SMind AS \"智育分数\", "
                   "Score.SMindPer AS \"智育所占比例(%)\", Score.SGmy AS \"体育分数\", "
                   "Score.SGmyPer AS \"体育所占比例(%)\", Score.STotal AS \"合计\", Score.SOrder AS \"名次\", "
                   "Score.SMemo AS \"备注\"");
const QList<CellKind> kScoreExportKinds{CellKind::Text,   CellKind::Text,   CellKind::Text,   CellKind::Date,
                                        CellKind::Number, CellKind::Number, CellKind::Number, CellKind::Number,
                                        CellKind::Number, CellKind::Number, CellKind::Number, CellKind::Number,
                                        CellKind::Text};

const QString kWorkbookFilter = QStringLiteral("Microsoft Excel文件(*.xlsx)|*.xlsx|所有文件(*.*)|*.*");
// Exports longer than this show their progress.
constexpr int kProgressFrom = 5000;

const QString kNone = QStringLiteral("0");

QString numberText(const QVariant& v)
{
    return qm::plainNumber(v);
}

QList<qm::GridColumn> recordColumns(const char* date, const char* dateCaption, const char* reason,
                                    const char* reasonCaption, const char* detail, const char* detailCaption)
{
    return {{QStringLiteral("学生姓名"), QStringLiteral("StuName"), 1000},
            {QString::fromUtf8(dateCaption), QLatin1String(date), 1200},
            {QString::fromUtf8(reasonCaption), QLatin1String(reason), 2400},
            {QString::fromUtf8(detailCaption), QLatin1String(detail), 3000}};
}

} // namespace

FrmQuery::FrmQuery(QWidget* parent, const QDate& today)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmQuery>()), m_rsQuery(std::make_unique<qm::Recordset>()),
      m_rsFamily(std::make_unique<qm::Recordset>()), m_rsPrize(std::make_unique<qm::Recordset>()),
      m_rsPunish(std::make_unique<qm::Recordset>()), m_rsGrade(std::make_unique<qm::Recordset>()),
      m_rsScore(std::make_unique<qm::Recordset>()), m_today(today)
{
    m_ui->setupUi(this);
    m_card = std::make_unique<qm::ui::FieldMap>(this, qm::kStudentFields, qm::ui::FieldMap::Side::Card);
    m_archiveCard = std::make_unique<qm::ui::FieldMap>(this, qm::kArchiveFields, qm::ui::FieldMap::Side::Card);

    // The card: captions 9-point bold 宋体, values purple 9-point 宋体.
    QFont captionFont(QStringLiteral("宋体"), 9);
    captionFont.setFamilies({QStringLiteral("SimSun"), QStringLiteral("宋体"), QStringLiteral("Noto Serif CJK SC"),
                             QStringLiteral("Noto Sans CJK SC")});
    QFont valueFont = captionFont;
    captionFont.setBold(true);
    for (QLabel* label : m_ui->Frame1->findChildren<QLabel*>()) {
        const bool caption = label->objectName().startsWith(QLatin1String("Cap_"));
        label->setFont(caption ? captionFont : valueFont);
        label->setContentsMargins(3, 2, 3, 2);
        if (!caption)
            label->setStyleSheet(QStringLiteral("color: purple;"));
    }
    m_ui->Lbl_Memo->setMinimumHeight(QFontMetrics(valueFont).lineSpacing() * 3 + 4);

    // The download link: blue, 12-point bold underlined 宋体.
    QFont link = captionFont;
    link.setPointSize(12);
    link.setUnderline(true);
    m_ui->Lbl_Download->setFont(link);
    m_ui->Lbl_Download->setStyleSheet(QStringLiteral("color: blue;"));
    m_ui->Lbl_Download->installEventFilter(this);
    m_ui->Lbl_Download->hide();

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
    m_ui->CboQSex->setCurrentIndex(-1);
    m_ui->CboQSex->clearEditText();
    m_ui->DtQBirth1->clear();
    m_ui->DtQBirth2->clear();

    // The evaluation boxes: this term chosen, disabled while Option1 is chosen.
    qm::ui::offerSchoolTerms(*m_ui->CboYear1, *m_ui->CboYear2, *m_ui->CboTerm, today);
    m_ui->CboASC->addItems({QStringLiteral("学号"), QStringLiteral("名次")});
    m_ui->CboASC->setSelectedIndex(0);
    for (QWidget* box : {static_cast<QWidget*>(m_ui->CboYear1), static_cast<QWidget*>(m_ui->CboYear2),
                         static_cast<QWidget*>(m_ui->CboTerm), static_cast<QWidget*>(m_ui->CboASC)})
        box->setEnabled(false);

    qm::ui::openClassTree(*m_ui->TreeView1);
    // No rows at all until the first query: the grid shows its columns only.
    m_rsQuery->open(qm::session::Conn(),
                    QStringLiteral("SELECT ") + kStudentColumns + kStudentsJoined + QStringLiteral(" WHERE 1=0"));
    m_ui->dg_Student->bind(m_rsQuery.get());
    m_ui->Lab_StuCount->setText(QString::number(m_rsQuery->recordCount()));
    m_ui->SSTab1->setCurrentIndex(Students);

    connect(m_ui->cmdQuery, &QPushButton::clicked, this, [this] { qm::ui::guard(this, [this] { runQuery(); }); });
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    connect(m_ui->SSTab1, &QTabWidget::currentChanged, this, [this] { qm::ui::guard(this, [this] { refreshTab(); }); });
    connect(m_ui->TreeView1, &qm::ui::KeyedTree::nodeChosen, this, [this] {
        if (m_ui->SSTab1->currentIndex() == Archives)
            qm::ui::guard(this, [this] { ShowClassArchives(selectedClassId()); });
    });
    connect(m_ui->ListView1, &qm::ui::KeyedList::entryChosen, this, &FrmQuery::onArchiveChosen);
    connect(m_ui->Option1, &QRadioButton::clicked, this, &FrmQuery::onScoreOption);
    connect(m_ui->Option2, &QRadioButton::clicked, this, &FrmQuery::onScoreOption);
    for (qm::ui::DropDown* box : {m_ui->CboYear1, m_ui->CboYear2, m_ui->CboTerm, m_ui->CboASC})
        connect(box, &qm::ui::DropDown::selectionChanged, this, &FrmQuery::onScoreBox);
    connect(m_ui->cmdStuExport, &QPushButton::clicked, this, &FrmQuery::onStudentExport);
    connect(m_ui->cmdPrint, &QPushButton::clicked, this, &FrmQuery::onPrint);
    connect(m_ui->cmdScoreExport, &QPushButton::clicked, this, &FrmQuery::onScoreExport);

    qm::ui::setUpChildWindow(this, 10875, 6330, nullptr, m_ui->cmdQuery);
}

QString FrmQuery::studentSql(const StudentFilter& filter)
{
    return QStringLiteral("SELECT ") + kStudentColumns + kStudentsJoined + QStringLiteral(" WHERE 1=1") +
           filter.andSql() + QStringLiteral(" ORDER BY students.StuNo");
}

QString FrmQuery::studentExportSql(const StudentFilter& filter)
{
    return QStringLiteral("SELECT ") + kStudentExportColumns + kStudentsJoined + QStringLiteral(" WHERE 1=1") +
           filter.andSql() + QStringLiteral(" ORDER BY students.StuNo");
}

const QList<CellKind>& FrmQuery::studentExportKinds()
{
    return kStudentExportKinds;
}

FrmQuery::~FrmQuery()
{
    for (qm::ui::RecordGrid* grid :
         {m_ui->dg_Student, m_ui->dg_Family, m_ui->dg_Prize, m_ui->dg_Punish, m_ui->dg_Grade, m_ui->dg_Score})
        grid->bind(nullptr);
}

QString FrmQuery::selectedClassId() const
{
    const QString key = m_ui->TreeView1->selectedKey();
    return key.isEmpty() ? kNone : qm::classIdOf(key);
}

QString FrmQuery::currentStudentId() const
{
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
    in.sex = m_ui->CboQSex->currentText();
    in.birthFrom = m_ui->DtQBirth1->date();
    in.birthUntil = m_ui->DtQBirth2->date();
    in.dormRoom = m_ui->txtQDormRoom->text();
    in.idCard = m_ui->txtQId_Card->text();
    return in;
}

void FrmQuery::runQuery()
{
    m_Filter = StudentFilter::of(conditions(), qm::session::Conn());
    m_ui->dg_Student->bind(nullptr);
    m_rsQuery->close();
    m_rsQuery->open(qm::session::Conn(), studentSql(m_Filter), m_Filter.values());
    m_ui->dg_Student->bind(m_rsQuery.get());
    m_ui->Lab_StuCount->setText(QString::number(m_rsQuery->recordCount()));
    refreshTab();
}

// --- the tabs ---

void FrmQuery::refreshTab()
{
    const QString stuId = currentStudentId();
    switch (m_ui->SSTab1->currentIndex()) {
    case Card:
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
    m_card->load(*m_rsQuery);
    m_ui->Image1->clear();
    qm::Recordset photo;
    photo.open(qm::session::Conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId});
    if (photo.recordCount() == 0)
        return; // removed by another user since the query
    // A photo that cannot be shown is reported on its own and leaves an empty box.
    qm::ui::guard(this, [&] { qm::ui::ShowPhoto(m_ui->Image1, photo); });
}

void FrmQuery::ShowFamily(const QString& stuId)
{
    m_ui->dg_Family->bind(nullptr);
    m_rsFamily->close();
    m_rsFamily->open(qm::session::Conn(), QStringLiteral("SELECT * FROM Family WHERE StuID = ?"), {stuId});
    m_ui->dg_Family->bind(m_rsFamily.get());
}

void FrmQuery::showRecords(qm::Recordset& rs, const char* table, const char* dateColumn, const QString& stuId)
{
    const QString t = QLatin1String(table);
    rs.close();
    rs.open(qm::session::Conn(),
            QStringLiteral("SELECT %1.*, students.StuNo, students.StuName FROM %1 INNER JOIN students ON "
                           "%1.StuID = students.StuID WHERE students.StuID = ? "
                           "ORDER BY students.StuNo, %1.%2 DESC NULLS LAST")
                .arg(t, QLatin1String(dateColumn)),
            {stuId});
}

void FrmQuery::ShowPrize(const QString& stuId)
{
    m_ui->dg_Prize->bind(nullptr);
    showRecords(*m_rsPrize, "Prize", "PDate", stuId);
    m_ui->dg_Prize->bind(m_rsPrize.get());
}

void FrmQuery::ShowPunish(const QString& stuId)
{
    m_ui->dg_Punish->bind(nullptr);
    showRecords(*m_rsPunish, "Punish", "PDate", stuId);
    m_ui->dg_Punish->bind(m_rsPunish.get());
}

void FrmQuery::ShowGrade(const QString& stuId)
{
    m_ui->dg_Grade->bind(nullptr);
    showRecords(*m_rsGrade, "Grade", "GDate", stuId);
    m_ui->dg_Grade->bind(m_rsGrade.get());
}

QString FrmQuery::scoreOrder() const
{
    if (m_ui->CboASC->selectedIndex() == 1)
        return QStringLiteral(" ORDER BY Score.SOrder NULLS LAST, students.StuNo");
    return QStringLiteral(" ORDER BY students.StuNo");
}

void FrmQuery::ShowScore(const QString& stuId)
{
    const QString select = QStringLiteral("SELECT Score.*, ") + kSchoolYearText +
                           QStringLiteral(" AS SYear, students.StuNo, students.StuName") + kScoreJoined;
    m_ui->dg_Score->bind(nullptr);
    m_rsScore->close();
    if (m_ui->Option1->isChecked()) {
        m_rsScore->open(qm::session::Conn(), select + QStringLiteral(" WHERE students.StuID = ?") + kNewestFirst, {stuId});
    } else {
        QVariantList values{m_ui->CboYear1->selectedText(), m_ui->CboYear2->selectedText(),
                            m_ui->CboTerm->selectedText()};
        values += m_Filter.values();
        m_rsScore->open(qm::session::Conn(),
                        select + QStringLiteral(" WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ?") +
                            m_Filter.andSql() + scoreOrder(),
                        values);
    }
    m_ui->dg_Score->bind(m_rsScore.get());
}

void FrmQuery::onScoreOption()
{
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
    QSqlQuery q = qm::session::Conn().query(
        QStringLiteral("SELECT ID, ArcNo, ArcName FROM Archives WHERE ClassID = ? ORDER BY ArcNo"), {classId});
    QList<qm::ui::ListEntry> entries;
    while (q.next())
        entries.append({qm::entryKeyOf(q.value(0).toString()), q.value(1).toString(), {q.value(2).toString()}});
    list.addEntries(entries);
    if (list.count() == 0)
        ClearQueryArcDetail();
    else
        ShowQueryArcDetail(qm::entryIdOf(list.key(list.currentIndex())));
}

void FrmQuery::ClearQueryArcDetail()
{
    m_archiveCard->clear();
    m_ui->Lbl_Download->hide();
}

void FrmQuery::ShowQueryArcDetail(const QString& arcId)
{
    const std::optional<bool> withDocument = qm::ui::showArchiveCard(*m_archiveCard, arcId);
    if (!withDocument) {
        ClearQueryArcDetail(); // removed by another user since the list was read
        return;
    }
    m_ui->Lbl_Download->setVisible(*withDocument);
}

void FrmQuery::onArchiveChosen()
{
    const qm::ui::KeyedList& list = *m_ui->ListView1;
    if (list.count() == 0)
        return;
    qm::ui::guard(this, [&] { ShowQueryArcDetail(qm::entryIdOf(list.key(list.currentIndex()))); });
}

bool FrmQuery::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_ui->Lbl_Download && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        onDownload();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void FrmQuery::onDownload()
{
    const qm::ui::KeyedList& list = *m_ui->ListView1;
    if (list.count() == 0)
        return;
    const QString arcId = qm::entryIdOf(list.key(list.currentIndex()));
    // What another user changed meanwhile shows on the card.
    if (qm::ui::downloadDocument(this, m_dialog, arcId) == qm::ui::DownloadResult::Failed)
        qm::ui::guard(this, [&] { ShowQueryArcDetail(arcId); });
}

// --- the exports ---

QString FrmQuery::askWorkbookPath()
{
    m_dialog.setFileName(QString());
    m_dialog.setFilter(kWorkbookFilter);
    m_dialog.setDefaultExt(QStringLiteral("xlsx"));
    if (!m_dialog.showSave(this))
        return {};
    return m_dialog.fileName();
}

bool FrmQuery::writeWorkbook(const qm::Recordset& rs, const QString& path, const QList<CellKind>& kinds)
{
    if (rs.recordCount() > qm::kMaxExportRows) {
        qm::ui::notice(this, QStringLiteral("导出的数据超过%1行，无法导出").arg(qm::kMaxExportRows));
        return false;
    }
    qm::ui::ProgressDialog progress(this);
    return qm::ExportToExcel(rs, path, kinds, rs.recordCount() > kProgressFrom ? &progress : nullptr);
}

void FrmQuery::onPrint()
{
    const qm::Recordset& rs = *m_rsQuery;
    if (rs.recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有学生记录"));
        return;
    }
    // Every student found, in the grid's order.
    const int stuId = rs.fieldIndex(QStringLiteral("StuID"));
    QStringList students;
    students.reserve(rs.recordCount());
    for (int row = 0; row < rs.recordCount(); ++row)
        students << rs.valueAt(row, stuId).toString();
    qm::reports::previewRegistrationForms(this, students);
}

void FrmQuery::exportWorkbook(const QString& whenEmpty, const std::function<void(qm::Recordset&)>& open,
                              const QList<qm::CellKind>& kinds)
{
    if (m_rsQuery->recordCount() == 0) {
        qm::ui::notice(this, whenEmpty);
        return;
    }
    const QString path = askWorkbookPath();
    if (path.isEmpty())
        return;
    bool written = false;
    qm::ui::guard(this, [&] {
        qm::Recordset rs;
        open(rs);
        written = writeWorkbook(rs, path, kinds);
    });
    if (written)
        qm::ui::information(this, QStringLiteral("导出成功！"));
}

void FrmQuery::onStudentExport()
{
    exportWorkbook(
        QStringLiteral("没有可导出的数据"),
        [this](qm::Recordset& rs) { rs.open(qm::session::Conn(), studentExportSql(m_Filter), m_Filter.values()); },
        kStudentExportKinds);
}

void FrmQuery::onScoreExport()
{
    exportWorkbook(
        QStringLiteral("没有学生数据"),
        [this](qm::Recordset& rs) {
            const QString select = QStringLiteral("SELECT ") + kScoreExportColumns + kScoreJoined;
            if (m_ui->Option1->isChecked()) {
                rs.open(qm::session::Conn(), select + QStringLiteral(" WHERE students.StuID = ?") + kNewestFirst,
                        {currentStudentId()});
                return;
            }
            QVariantList values{m_ui->CboYear1->selectedText(), m_ui->CboYear2->selectedText(),
                                m_ui->CboTerm->selectedText()};
            values += m_Filter.values();
            rs.open(qm::session::Conn(),
                    select + QStringLiteral(" WHERE Score.SYear1 = ? AND Score.SYear2 = ? AND Score.STerm = ?") +
                        m_Filter.andSql() + scoreOrder(),
                    values);
        },
        kScoreExportKinds);
}
