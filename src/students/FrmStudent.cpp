/*
 * Ties the student window together: a choice in the pane leads to showChosenStudent(), which fills
 * the card, the photo and the family grid from the database. The buttons open an editor or call a
 * store, and the display is updated only after the write has succeeded. Changes to students are
 * also announced through the session events. The family recordset is shared by the grid and the
 * family buttons, and its current row decides which member is edited or deleted.
 */
#include "students/FrmStudent.h"

#include "ui_FrmStudent.h"

#include "classes/ClassStore.h"
#include "controls/ChildWindow.h"
#include "controls/KeyedList.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/BinaryTransfer.h"
#include "data/Error.h"
#include "data/Recordset.h"
#include "domain/Session.h"
#include "domain/StudentFields.h"
#include "reports/RegistrationForm.h"
#include "session/ClassStudentPane.h"
#include "session/Editing.h"
#include "session/Guard.h"
#include "session/ShowPhoto.h"
#include "students/FamilyStore.h"
#include "students/FrmFamilyUpdate.h"
#include "students/FrmStudentUpdate.h"
#include "students/StudentStore.h"

#include <QFileInfo>
#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

namespace {

// Labels and patterns alternate, separated by bars.
const QString kPhotoFilter =
    QStringLiteral("BMP文件(*.bmp)|*.bmp|JPEG文件(*.jpg)|*.jpg|") + QStringLiteral("GIF文件(*.gif)|*.gif");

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
    // The set is still closed at this point; ShowStuFamily() binds it again once it has been
    // opened.
    m_ui->DataGrid1->bind(m_rsFamily.get());
    // Adds up the columns, the row header, the frame on both sides and a vertical scroll bar, so
    // the columns still fit side by side when that bar appears.
    m_ui->DataGrid1->setMinimumWidth(m_ui->DataGrid1->horizontalHeader()->length() +
                                     m_ui->DataGrid1->verticalHeader()->width() + 2 * m_ui->DataGrid1->frameWidth() +
                                     m_ui->DataGrid1->style()->pixelMetric(QStyle::PM_ScrollBarExtent));
    m_ui->SSTab1->setCurrentIndex(0);

    // The first entry starts bold, in line with highlightMenuEntry(), which keeps one of the two
    // entries bold.
    QFont bold = m_ui->Lbl_SetPhoto->font();
    bold.setBold(true);
    m_ui->Lbl_SetPhoto->setFont(bold);
    m_ui->Pic_Menu->hide();
    for (QLabel* entry : {m_ui->Lbl_SetPhoto, m_ui->Lbl_DelPhoto}) {
        // Without this attribute Qt sends the labels no hover events, and eventFilter() could not
        // move the highlight.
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
    // Both callbacks are set before open() fills the pane, so a choice made while it opens is not
    // missed. Unlike the later reads, open() is not wrapped in guard(): its exception has to leave
    // the constructor.
    p.setOnClassChosen([this] { showChosenStudent(); });
    p.setOnStudentChosen([this] { showChosenStudent(); });
    p.open(qm::ClassStore(qm::session::Conn()).all(), qm::studentLists(qm::session::Conn()));
    qm::ui::addRefreshKey(this, [this] { qm::ui::guard(this, [this] { refresh(); }); });
    qm::ui::setUpChildWindow(this, 10215, 5925, nullptr, m_ui->cmdClose);
}

void FrmStudent::refresh()
{
    // The family member that was current stays current where it is still stored.
    const QVariant member =
        m_rsFamily->isOpen() && m_rsFamily->recordCount() > 0 && !m_rsFamily->eof() && !m_rsFamily->bof()
            ? m_rsFamily->value(QStringLiteral("ID"))
            : QVariant();
    // The member's ID is taken before this call, because a reload can reopen the family set
    // through showChosenStudent() and lose its current row.
    pane().reload(qm::ClassStore(qm::session::Conn()).all());
    if (member.isNull() || !m_rsFamily->isOpen())
        return;
    const int id = m_rsFamily->fieldIndex(QStringLiteral("ID"));
    // Rows are matched by ID because positions may shift: with members A, B, C and B current, B is
    // found at row 0 once A has been deleted. If the ID is not found, the current row is left as
    // the reload set it.
    for (int r = 0; r < m_rsFamily->recordCount(); ++r)
        if (m_rsFamily->valueAt(r, id) == member) {
            m_rsFamily->setCurrentRow(r);
            break;
        }
}

// The grid is let go first because it outlives the set: m_rsFamily is destroyed with the members,
// while the grid is a child widget deleted later by the QWidget base. A grid still bound would
// then point to a destroyed set.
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
    const std::optional<qm::StudentCard> card = qm::StudentStore(qm::session::Conn()).card(stuId);
    if (!card) {
        // Removed by another user since the list was read.
        ClearStuDetail();
        return;
    }
    m_card->load(card->values);
    // The card is filled first; a photo that cannot be shown is reported on its own
    // and leaves an empty box.
    qm::ui::guard(this, [&] { qm::ui::ShowPhoto(m_ui->Image1, card->photo); });
}

void FrmStudent::ClearStuDetail()
{
    m_card->clear();
    m_ui->Image1->clear();
}

void FrmStudent::ShowStuFamily(const QString& stuId)
{
    qm::FamilyStore(qm::session::Conn()).openFamily(*m_rsFamily, stuId);
    // openFamily() has closed and reopened the set, so the grid is bound to it anew.
    m_ui->DataGrid1->bind(m_rsFamily.get());
}

// --- choosing a class and a student ---

void FrmStudent::showStudent(const QString& classId, const QString& stuId)
{
    if (!pane().choose(classId, stuId))
        throw qm::Error(qm::ErrorCode::RowNotFound,
                        QStringLiteral("student %1 is not in class %2").arg(stuId, classId));
}

void FrmStudent::showChosenStudent()
{
    const QString stuId = pane().shownStudentId();
    // The ID "0" means that no student is shown, so the card is emptied. The family set is opened
    // in both cases; otherwise the previous student's members would stay in the grid.
    if (stuId == QLatin1String("0"))
        ClearStuDetail();
    else
        ShowStuDetail(stuId);
    ShowStuFamily(stuId);
}

bool FrmStudent::studentSelected() const
{
    const qm::ui::KeyedList& list = pane().list();
    // The count is tested first, so an empty list is never asked about its current entry.
    return list.count() > 0 && list.isHighlighted(list.currentIndex());
}

void FrmStudent::showStored(const std::optional<qm::StoredStudent>& student)
{
    if (!student)
        return;
    // Sent before the window's own display and outside its guard, so other listeners hear of the
    // stored student even if showing it here fails.
    emit qm::session::events().studentsChanged();
    qm::ui::guard(this, [&] {
        pane().showStored(*student);
        ShowStuDetail(student->id);
        // A changed student keeps its members, so the grid and its current row are left alone. For
        // an added one the set must be reopened, or the previous student's members would stay
        // beside the new card.
        if (student->added)
            ShowStuFamily(student->id);
    });
}

// --- the student buttons ---

void FrmStudent::onAdd()
{
    if (!pane().isClassSelected()) {
        qm::ui::notice(this, QStringLiteral("请选择所属班级"));
        return;
    }
    showStored(qm::ui::runEditor<FrmStudentUpdate>(this, qm::ui::EditorMode::Add, pane().selectedClassId(), QString()));
}

void FrmStudent::onEdit()
{
    if (!pane().requireChosenStudent(QStringLiteral("没有可修改的记录"), QStringLiteral("请选择要修改的学生")))
        return;
    showStored(
        qm::ui::runEditor<FrmStudentUpdate>(this, qm::ui::EditorMode::Change, QString(), pane().selectedStudentId()));
}

void FrmStudent::onDelete()
{
    qm::ui::ClassStudentPane& p = pane();
    if (!p.requireChosenStudent(QStringLiteral("没有可删除的记录"), QStringLiteral("请选择要删除的学生")))
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要删除学生 ") + p.selectedStudentName() + QStringLiteral(" 的信息吗？")))
        return;
    const QString stuId = p.selectedStudentId();
    // A failed removal ends here, with the list untouched and no event sent. The display has its
    // own guard below, so a failure there does not hold back the event.
    if (!qm::ui::guard(this, [&] { qm::StudentStore(qm::session::Conn()).remove(stuId); }))
        return;
    emit qm::session::events().studentsChanged();
    qm::ui::guard(this, [&] {
        // The entry goes first, because showChosenStudent() then asks the pane which student is
        // shown now.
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
    showFamilyStored(
        qm::ui::runEditor<FrmFamilyUpdate>(this, qm::ui::EditorMode::Add, pane().selectedStudentId(), QVariantMap()),
        true);
}

void FrmStudent::onFamilyEdit()
{
    // Editing and deleting a member depend on the family set alone, not on the choice in the list,
    // so the set is what gets tested.
    if (!m_rsFamily->isOpen() || m_rsFamily->recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可修改的记录"));
        return;
    }
    // This copy of the grid's row is what FamilyStore::change() later compares with the table. If
    // the grid shows an old phone number that someone has since replaced, the difference is
    // noticed on saving.
    const std::optional<QVariantMap> current = qm::ui::guarded(this, [&] { return qm::currentValues(*m_rsFamily); });
    if (!current)
        return;
    showFamilyStored(qm::ui::runEditor<FrmFamilyUpdate>(this, qm::ui::EditorMode::Change, QString(), *current), false);
}

void FrmStudent::showFamilyStored(const std::optional<QVariantMap>& member, bool added)
{
    if (!member)
        return;
    // The grid's set is the window's copy: the member is in the table already.
    qm::ui::guard(this, [&] {
        qm::Recordset& rs = *m_rsFamily;
        // addNew() supplies the row that setValues() fills. For a change there is no such step:
        // the values go into the current row, which must still be the one onFamilyEdit() read.
        if (added)
            rs.addNew();
        qm::setValues(rs, *member);
        rs.update();
    });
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
    qm::ui::guard(this, [&] {
        // The table comes first: if remove() throws, the next line is skipped and the row stays in
        // the grid.
        qm::FamilyStore(qm::session::Conn()).remove(rs.value(QStringLiteral("ID")));
        qm::deleteAndMoveOn(rs);
    });
}

// --- the photo ---

void FrmStudent::onPhotoPressed(Qt::MouseButton button, const QPoint& pos)
{
    // Both menu entries act on the selected student, so the menu is not offered without one.
    if (!studentSelected())
        return;
    QWidget* menu = m_ui->Pic_Menu;
    // A press with another button only closes a menu that is still open.
    if (button != Qt::RightButton) {
        menu->hide();
        return;
    }
    // The size must be settled before it is used to limit the position below.
    menu->adjustSize();
    // The panel's corner on the pressed point, kept inside the page it lies on.
    const QWidget* page = menu->parentWidget();
    // mapTo() requires the page to be an ancestor of the photo box.
    QPoint at = m_ui->Image1->mapTo(page, pos);
    // On a page 400 wide with a menu 100 wide, a press at x = 350 gives min(350, 300) = 300. If
    // the page is only 80 wide the limit is -20, and the outer max() turns it into 0, so the left
    // edge stays visible.
    at.setX(std::max(0, std::min(at.x(), page->width() - menu->width())));
    at.setY(std::max(0, std::min(at.y(), page->height() - menu->height())));
    menu->move(at);
    // Siblings on the page could otherwise cover the panel.
    menu->raise();
    menu->show();
}

void FrmStudent::highlightMenuEntry(QLabel* entry)
{
    // Sets both fonts each time, so the entry left behind loses its bold face as the new one gains
    // it.
    for (QLabel* l : {m_ui->Lbl_SetPhoto, m_ui->Lbl_DelPhoto}) {
        QFont f = l->font();
        f.setBold(l == entry);
        l->setFont(f);
    }
}

bool FrmStudent::eventFilter(QObject* watched, QEvent* event)
{
    // The cast gives null for anything but a label, and such events go straight to the base class.
    auto* entry = qobject_cast<QLabel*>(watched);
    if (entry && (entry == m_ui->Lbl_SetPhoto || entry == m_ui->Lbl_DelPhoto)) {
        switch (event->type()) {
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
            highlightMenuEntry(entry);
            break;
        case QEvent::MouseButtonRelease:
            // Qt delivers the release to the pressed widget even when the pointer has moved off
            // it, so the position is checked: dragging away before letting go cancels the click.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton &&
                entry->rect().contains(static_cast<QMouseEvent*>(event)->position().toPoint())) {
                if (entry == m_ui->Lbl_SetPhoto)
                    onSetPhoto();
                else
                    onDeletePhoto();
                // The click is used up here; hover events are passed on to the base class.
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
    // Clears the name left from an earlier choice, since the dialog object lives as long as the
    // window.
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
        // Only an existing file with content is refused here. A text file of 12 bytes named .bmp
        // throws, while one of 0 bytes goes on to setPhoto(), whose NoContent result brings up the
        // notice.
        if (file.isFile() && file.size() > 0 && picture.isNull())
            throw qm::Error(qm::ErrorCode::PictureLoadFailed, path);
        const QString stuId = pane().selectedStudentId();
        qm::ui::ProgressDialog progress(this);
        const qm::TransferResult result = qm::StudentStore(qm::session::Conn()).setPhoto(stuId, path, &progress);
        if (result == qm::TransferResult::NoContent)
            qm::ui::notice(this, qm::noContentNotice(path));
        if (result != qm::TransferResult::Done)
            return; // the photo stays
        // Shows the picture decoded above instead of reading it back, and only after the transfer
        // has finished.
        m_ui->Image1->setImage(picture);
    });
}

void FrmStudent::onDeletePhoto()
{
    m_ui->Pic_Menu->hide();
    qm::ui::guard(this, [&] {
        // The box is cleared only after the stored photo is deleted; if that throws, the picture
        // stays on display.
        qm::StudentStore(qm::session::Conn()).deletePhoto(pane().selectedStudentId());
        m_ui->Image1->clear();
    });
}
