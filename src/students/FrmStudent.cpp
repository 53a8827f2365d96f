#include "students/FrmStudent.h"

#include "ui_FrmStudent.h"

#include "session/FieldMap.h"
#include "data/BinaryTransfer.h"
#include "controls/ChildWindow.h"
#include "session/ClassStudentPane.h"
#include "data/Connection.h"
#include "domain/Session.h"
#include "session/Guard.h"
#include "session/Editing.h"
#include "data/Error.h"
#include "students/FrmFamilyUpdate.h"
#include "students/FrmStudentUpdate.h"
#include "controls/KeyedList.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Recordset.h"
#include "reports/RegistrationForm.h"
#include "session/ShowPhoto.h"
#include "domain/StudentFields.h"
#include "data/Transaction.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

namespace {

// The student tables a student's rows are deleted from, the student's own row last.
constexpr const char* kStudentTables[] = {"Family", "Prize", "Punish", "Grade", "Score", "students"};

const QString kPhotoFilter =
    QStringLiteral("BMP文件(*.bmp)|*.bmp|JPEG文件(*.jpg)|*.jpg|") + QStringLiteral("GIF文件(*.gif)|*.gif");

// The photo column of a student's row, for writing; raises when the row is gone.
void openPhotoRow(qm::Recordset& rs, const QString& stuId)
{
    rs.open(qm::session::Conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId},
            qm::LockMode::Optimistic);
    if (rs.recordCount() == 0)
        throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
}

} // namespace

FrmStudent::FrmStudent(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmStudent>()), m_rsFamily(std::make_unique<qm::Recordset>())
{
    m_ui->setupUi(this);
    m_card = std::make_unique<qm::ui::FieldMap>(this, qm::kStudentRowFields, qm::ui::FieldMap::Side::Card);
    m_ui->DataGrid1->setColumns({{QStringLiteral("姓名"), QStringLiteral("Name"), 1155},
                                 {QStringLiteral("性别"), QStringLiteral("Sex"), 555},
                                 {QStringLiteral("与本人关系"), QStringLiteral("Relationship"), 1050},
                                 {QStringLiteral("工作单位"), QStringLiteral("WorkingOrg"), 2070},
                                 {QStringLiteral("联系电话"), QStringLiteral("Phone"), 1140},
                                 {QStringLiteral("备注"), QStringLiteral("Memo"), 900}});
    m_ui->DataGrid1->bind(m_rsFamily.get());
    m_ui->DataGrid1->setMinimumWidth(m_ui->DataGrid1->horizontalHeader()->length() +
                                     m_ui->DataGrid1->verticalHeader()->width() + 2 * m_ui->DataGrid1->frameWidth() +
                                     m_ui->DataGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_ui->SSTab1->setCurrentIndex(0);

    QFont bold = m_ui->Lbl_SetPhoto->font();
    bold.setBold(true);
    m_ui->Lbl_SetPhoto->setFont(bold);
    m_ui->Pic_Menu->hide();
    for (QLabel* entry : {m_ui->Lbl_SetPhoto, m_ui->Lbl_DelPhoto}) {
        entry->setAttribute(Qt::WA_Hover);
        entry->installEventFilter(this);
    }

    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmStudent::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmStudent::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmStudent::onDelete);
    connect(m_ui->cmdPrint, &QPushButton::clicked, this, &FrmStudent::onPrint);
    connect(m_ui->cmdFamAdd, &QPushButton::clicked, this, &FrmStudent::onFamilyAdd);
    connect(m_ui->cmdFamEdit, &QPushButton::clicked, this, &FrmStudent::onFamilyEdit);
    connect(m_ui->cmdFamDel, &QPushButton::clicked, this, &FrmStudent::onFamilyDelete);
    connect(m_ui->Image1, &qm::ui::PhotoBox::pressed, this, &FrmStudent::onPhotoPressed);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });

    // Students imported meanwhile join the list of the chosen node.
    connect(&qm::session::events(), &qm::session::Events::studentsImported, this, [this] {
        qm::ui::guard(this, [this] {
            pane().listStudents();
            showChosenStudent();
        });
    });

    qm::ui::ClassStudentPane& p = pane();
    p.setOnClassChosen([this] { showChosenStudent(); });
    p.setOnStudentChosen([this] { showChosenStudent(); });
    p.open();
    qm::ui::setUpChildWindow(this, 10215, 5925, nullptr, m_ui->cmdClose);
}

FrmStudent::~FrmStudent()
{
    m_ui->DataGrid1->bind(nullptr);
    m_rsFamily->close();
}

qm::ui::ClassStudentPane& FrmStudent::pane() const
{
    return *m_ui->Pane;
}

// --- the card and the family page ---

void FrmStudent::ShowStuDetail(const QString& stuId)
{
    qm::Recordset rs;
    rs.open(qm::session::Conn(), QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {stuId});
    if (rs.recordCount() == 0) {
        // Removed by another user since the list was read.
        ClearStuDetail();
        return;
    }
    m_card->load(rs);
    // The card is filled first; a photo that cannot be shown is reported on its own
    // and leaves an empty box.
    qm::ui::guard(this, [&] { qm::ui::ShowPhoto(m_ui->Image1, rs); });
    rs.close();
}

void FrmStudent::ClearStuDetail()
{
    m_card->clear();
    m_ui->Image1->clear();
}

void FrmStudent::ShowStuFamily(const QString& stuId)
{
    m_rsFamily->close();
    m_rsFamily->open(qm::session::Conn(), QStringLiteral("SELECT * FROM Family WHERE StuID = ?"), {stuId},
                     qm::LockMode::Optimistic);
    m_ui->DataGrid1->bind(m_rsFamily.get());
}

// --- choosing a class and a student ---

void FrmStudent::showChosenStudent()
{
    const QString stuId = pane().shownStudentId();
    if (stuId == QLatin1String("0"))
        ClearStuDetail();
    else
        ShowStuDetail(stuId);
    ShowStuFamily(stuId);
}

bool FrmStudent::studentSelected() const
{
    const qm::ui::KeyedList& list = pane().list();
    return list.count() > 0 && list.isHighlighted(list.currentIndex());
}

void FrmStudent::showStored(const QString& stuId, bool added)
{
    ShowStuDetail(stuId);
    if (added)
        ShowStuFamily(stuId);
}

// --- the student buttons ---

void FrmStudent::onAdd()
{
    if (!pane().isClassSelected()) {
        qm::ui::notice(this, QStringLiteral("请选择所属班级"));
        return;
    }
    qm::ui::runEditor<FrmStudentUpdate>(this, qm::ui::EditorMode::Add, pane(),
                                       [this](const QString& id, bool added) { showStored(id, added); });
}

void FrmStudent::onEdit()
{
    if (!pane().requireChosenStudent(QStringLiteral("没有可修改的记录"), QStringLiteral("请选择要修改的学生")))
        return;
    qm::ui::runEditor<FrmStudentUpdate>(this, qm::ui::EditorMode::Change, pane(),
                                       [this](const QString& id, bool added) { showStored(id, added); });
}

void FrmStudent::onDelete()
{
    qm::ui::ClassStudentPane& p = pane();
    if (!p.requireChosenStudent(QStringLiteral("没有可删除的记录"), QStringLiteral("请选择要删除的学生")))
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要删除学生 ") + p.selectedStudentName() + QStringLiteral(" 的信息吗？")))
        return;
    const QString stuId = p.selectedStudentId();
    // All six deletes or none; the student's row is locked first, so a family member
    // or record being added for the student meanwhile either lands before the delete
    // (and goes with it) or finds the student gone.
    const bool deleted = qm::ui::guard(this, [&] {
        qm::Connection& conn = qm::session::Conn();
        qm::Transaction transaction(conn);
        conn.lockRow(QStringLiteral("students"), QStringLiteral("StuID"), stuId, qm::Connection::RowLock::Update);
        for (const char* table : kStudentTables)
            conn.execute(QStringLiteral("DELETE FROM %1 WHERE StuID = ?").arg(QLatin1String(table)), {stuId});
        transaction.commit();
    });
    if (!deleted)
        return;
    qm::ui::guard(this, [&] {
        p.removeSelectedStudent();
        showChosenStudent();
    });
}

void FrmStudent::onPrint()
{
    if (!pane().requireChosenStudent(QStringLiteral("没有学生信息"), QStringLiteral("请先选择学生")))
        return;
    qm::reports::previewRegistrationForms(this, {pane().selectedStudentId()});
}

// --- the family buttons ---

void FrmStudent::onFamilyAdd()
{
    if (!pane().requireChosenStudent(QStringLiteral("没有学生信息"), QStringLiteral("请先选择学生")))
        return;
    qm::ui::runEditor<FrmFamilyUpdate>(this, qm::ui::EditorMode::Add, pane(), *m_rsFamily);
}

void FrmStudent::onFamilyEdit()
{
    if (!m_rsFamily->isOpen() || m_rsFamily->recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可修改的记录"));
        return;
    }
    qm::ui::runEditor<FrmFamilyUpdate>(this, qm::ui::EditorMode::Change, pane(), *m_rsFamily);
}

void FrmStudent::onFamilyDelete()
{
    qm::Recordset& rs = *m_rsFamily;
    if (!rs.isOpen() || rs.recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可删除的记录"));
        return;
    }
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前记录吗?")))
        return;
    qm::ui::guard(this, [&] { qm::deleteAndMoveOn(rs); });
}

// --- the photo ---

void FrmStudent::onPhotoPressed(Qt::MouseButton button, const QPoint& pos)
{
    if (!studentSelected())
        return;
    QWidget* menu = m_ui->Pic_Menu;
    if (button != Qt::RightButton) {
        menu->hide();
        return;
    }
    menu->adjustSize();
    // The panel's corner on the pressed point, kept inside the page it lies on.
    const QWidget* page = menu->parentWidget();
    QPoint at = m_ui->Image1->mapTo(page, pos);
    at.setX(std::max(0, std::min(at.x(), page->width() - menu->width())));
    at.setY(std::max(0, std::min(at.y(), page->height() - menu->height())));
    menu->move(at);
    menu->raise();
    menu->show();
}

void FrmStudent::highlightMenuEntry(QLabel* entry)
{
    for (QLabel* l : {m_ui->Lbl_SetPhoto, m_ui->Lbl_DelPhoto}) {
        QFont f = l->font();
        f.setBold(l == entry);
        l->setFont(f);
    }
}

bool FrmStudent::eventFilter(QObject* watched, QEvent* event)
{
    auto* entry = qobject_cast<QLabel*>(watched);
    if (entry && (entry == m_ui->Lbl_SetPhoto || entry == m_ui->Lbl_DelPhoto)) {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            highlightMenuEntry(entry);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                entry->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                if (entry == m_ui->Lbl_SetPhoto)
                    onSetPhoto();
                else
                    onDeletePhoto();
                return true;
            }
            break;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void FrmStudent::onSetPhoto()
{
    m_ui->Pic_Menu->hide();
    m_commonDialog1.setFileName(QString());
    m_commonDialog1.setFilter(kPhotoFilter);
    if (!m_commonDialog1.showOpen(this) || m_commonDialog1.fileName().isEmpty())
        return;
    const QString path = m_commonDialog1.fileName();
    qm::ui::guard(this, [&] {
        // A file that is not a picture is refused before anything is written, so the
        // stored photo stays; a missing or empty one is
        // named below.
        const QFileInfo file(path);
        const QImage picture = m_ui->Image1->decodeFile(path);
        if (file.isFile() && file.size() > 0 && picture.isNull())
            throw qm::Error(qm::ErrorCode::PictureLoadFailed, path);
        qm::Recordset rs;
        openPhotoRow(rs, pane().selectedStudentId());
        qm::ui::ProgressDialog progress(this);
        const qm::TransferResult result = qm::FileToColumn(path, rs, QStringLiteral("Photo"), &progress);
        if (result == qm::TransferResult::NoContent)
            qm::ui::notice(this, qm::noContentNotice(path));
        if (result != qm::TransferResult::Done)
            return; // the photo stays
        m_ui->Image1->setImage(picture);
    });
}

void FrmStudent::onDeletePhoto()
{
    m_ui->Pic_Menu->hide();
    qm::ui::guard(this, [&] {
        qm::Recordset rs;
        openPhotoRow(rs, pane().selectedStudentId());
        rs.setNull(QStringLiteral("Photo"));
        rs.update();
        m_ui->Image1->clear();
    });
}
