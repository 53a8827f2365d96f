#include "FrmStudent.h"

#include "ui_FrmStudent.h"

#include "BinaryTransfer.h"
#include "ChildWindow.h"
#include "Connection.h"
#include "Const.h"
#include "DateText.h"
#include "Error.h"
#include "FrmFamilyUpdate.h"
#include "FrmStudentUpdate.h"
#include "LoadClassTree.h"
#include "MessageBox.h"
#include "Recordset.h"
#include "ShowPhoto.h"
#include "Twips.h"

#include <QHeaderView>
#include <QMouseEvent>
#include <QStyle>

namespace {

// The card's value labels and their columns, in the order the card is filled.
constexpr struct
{
    const char* label;
    const char* column;
} kCard[] = {
    {"Lbl_StuNo", "StuNo"},
    {"Lbl_StuName", "StuName"},
    {"Lbl_Sex", "Sex"},
    {"Lbl_Birth", "Birth"},
    {"Lbl_Political_Party", "Political_Party"},
    {"Lbl_Family_Place", "Family_Place"},
    {"Lbl_Nationality", "Nationality"},
    {"Lbl_Id_Card", "Id_Card"},
    {"Lbl_DormRoom", "DormRoom"},
    {"Lbl_DormPhone", "DormRoom_phone"},
    {"Lbl_Mobile", "Mobile"},
    {"Lbl_Address", "Address"},
    {"Lbl_PostCard", "PostCard"},
    {"Lbl_Family_Phone", "Family_Phone"},
    {"Lbl_Duty", "Duty"},
    {"Lbl_Memo", "Memo"},
};

// The student tables a student's rows are deleted from, the student's own row last.
constexpr const char* kStudentTables[] = {"Family", "Prize", "Punish", "Grade", "Score", "students"};

const QString kPhotoFilter =
    QStringLiteral("BMP文件(*.bmp)|*.bmp|JPEG文件(*.jpg)|*.jpg|") + QStringLiteral("GIF文件(*.gif)|*.gif");

} // namespace

FrmStudent::FrmStudent(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmStudent>()), m_rsFamily(std::make_unique<qm::Recordset>())
{
    m_ui->setupUi(this);
    m_ui->ListView1->setColumns({{QStringLiteral("学号")}, {QStringLiteral("姓名")}});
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
    setFixedSize(sizeHint().expandedTo(QSize(qm::ui::twips(10215), qm::ui::twips(5925))));

    QFont bold = m_ui->Lbl_SetPhoto->font();
    bold.setBold(true);
    m_ui->Lbl_SetPhoto->setFont(bold);
    m_ui->Pic_Menu->hide();
    for (QLabel* entry : {m_ui->Lbl_SetPhoto, m_ui->Lbl_DelPhoto}) {
        entry->setAttribute(Qt::WA_Hover);
        entry->installEventFilter(this);
    }

    qm::ui::setCancelButton(this, m_ui->cmdClose);
    // The tree and the list follow mouse clicks only; a node's expand mark toggles it
    // without choosing it.
    connect(m_ui->TreeView1, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
        if (item && item->isSelected())
            classChosen();
    });
    connect(m_ui->ListView1, &qm::ui::KeyedList::clicked, this, &FrmStudent::studentChosen);
    connect(m_ui->cmdAdd, &QPushButton::clicked, this, &FrmStudent::onAdd);
    connect(m_ui->cmdEdit, &QPushButton::clicked, this, &FrmStudent::onEdit);
    connect(m_ui->cmdDel, &QPushButton::clicked, this, &FrmStudent::onDelete);
    connect(m_ui->cmdFamAdd, &QPushButton::clicked, this, &FrmStudent::onFamilyAdd);
    connect(m_ui->cmdFamEdit, &QPushButton::clicked, this, &FrmStudent::onFamilyEdit);
    connect(m_ui->cmdFamDel, &QPushButton::clicked, this, &FrmStudent::onFamilyDelete);
    connect(m_ui->Image1, &qm::ui::PhotoBox::pressed, this, &FrmStudent::onPhotoPressed);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });

    if (Const::guard(this, [this] { Const::openClassTree(*m_ui->TreeView1); }))
        classChosen();
}

FrmStudent::~FrmStudent()
{
    m_ui->DataGrid1->bind(nullptr);
    m_rsFamily->close();
}

// --- what the editors read and write ---

QString FrmStudent::selectedClassId() const
{
    return Const::classIdOf(m_ui->TreeView1->selectedKey());
}

QString FrmStudent::selectedEntryId() const
{
    const qm::ui::KeyedList* list = m_ui->ListView1;
    if (list->count() == 0)
        throw qm::Error(qm::ErrorCode::NoCurrentRow, QStringLiteral("the student list is empty"));
    return Const::entryIdOf(list->key(list->currentIndex()));
}

QString FrmStudent::selectedEntryText() const
{
    return m_ui->ListView1->text(m_ui->ListView1->currentIndex());
}

QString FrmStudent::selectedEntryColumn(int column) const
{
    return m_ui->ListView1->subItem(m_ui->ListView1->currentIndex(), column);
}

void FrmStudent::setSelectedEntry(const QString& text, const QStringList& columns)
{
    qm::ui::KeyedList* list = m_ui->ListView1;
    const int at = list->currentIndex();
    list->setText(at, text);
    for (int i = 0; i < columns.size(); ++i)
        list->setSubItem(at, i + 1, columns.at(i));
}

void FrmStudent::addEntry(const QString& id, const QString& text, const QStringList& columns)
{
    qm::ui::KeyedList* list = m_ui->ListView1;
    const int at = list->addEntry(Const::entryKeyOf(id), text, columns);
    list->setHighlighted(at, true);
    list->scrollToItem(list->topLevelItem(at));
}

QString FrmStudent::cardStudentNo() const
{
    return m_ui->Lbl_StuNo->text();
}

// --- the card and the family page ---

void FrmStudent::ShowStuDetail(const QString& stuId)
{
    qm::Recordset rs;
    rs.open(Const::Conn(), QStringLiteral("SELECT * FROM students WHERE StuID = ?"), {stuId});
    if (rs.recordCount() == 0) {
        // Removed by another user since the list was read.
        ClearStuDetail();
        return;
    }
    for (const auto& field : kCard) {
        auto* label = findChild<QLabel*>(QLatin1String(field.label));
        const QString column = QLatin1String(field.column);
        label->setText(column == QLatin1String("Birth") ? qm::ui::shortDateText(rs.value(column)) : rs.text(column));
    }
    // The card is filled first; a photo that cannot be shown is reported on its own
    // and leaves an empty box.
    Const::guard(this, [&] { Const::ShowPhoto(m_ui->Image1, rs); });
    rs.close();
}

void FrmStudent::ClearStuDetail()
{
    for (const auto& field : kCard)
        findChild<QLabel*>(QLatin1String(field.label))->clear();
    m_ui->Image1->clear();
}

void FrmStudent::ShowStuFamily(const QString& stuId)
{
    m_rsFamily->close();
    m_rsFamily->open(Const::Conn(), QStringLiteral("SELECT * FROM Family WHERE StuID = ?"), {stuId},
                     qm::LockMode::Optimistic);
    m_ui->DataGrid1->bind(m_rsFamily.get());
}

// --- choosing a class and a student ---

void FrmStudent::classChosen()
{
    Const::guard(this, [this] {
        qm::ui::KeyedList* list = m_ui->ListView1;
        list->clearEntries();
        qm::Connection& conn = Const::Conn();
        qm::Recordset rs;
        rs.open(conn,
                QStringLiteral("SELECT StuID, StuNo, StuName FROM students WHERE ClassID = ? ORDER BY ") +
                    conn.orderByText(QStringLiteral("StuNo")),
                {selectedClassId()});
        QList<qm::ui::ListEntry> entries;
        entries.reserve(rs.recordCount());
        for (; !rs.eof(); rs.moveNext())
            entries.append({Const::entryKeyOf(rs.text(QStringLiteral("StuID"))),
                            rs.text(QStringLiteral("StuNo")),
                            {rs.text(QStringLiteral("StuName"))}});
        rs.close();
        list->addEntries(entries);
        showChosenStudent();
    });
}

void FrmStudent::studentChosen()
{
    Const::guard(this, [this] { showChosenStudent(); });
}

void FrmStudent::showChosenStudent()
{
    QString stuId = QStringLiteral("0");
    if (m_ui->ListView1->count() == 0) {
        ClearStuDetail();
    } else {
        stuId = selectedEntryId();
        ShowStuDetail(stuId);
    }
    ShowStuFamily(stuId);
}

bool FrmStudent::studentSelected() const
{
    const qm::ui::KeyedList* list = m_ui->ListView1;
    return list->count() > 0 && list->isHighlighted(list->currentIndex());
}

// --- the student buttons ---

void FrmStudent::onAdd()
{
    const qm::ui::KeyedTree* tree = m_ui->TreeView1;
    const QString key = tree->selectedKey();
    if (key.isEmpty() || key == QLatin1String(Const::kClassRootKey) || tree->childCount(key) > 0) {
        qm::ui::notice(this, QStringLiteral("请选择所属班级"));
        return;
    }
    Const::EditMode = 0;
    FrmStudentUpdate editor(*this, this);
    editor.exec();
}

void FrmStudent::onEdit()
{
    if (!qm::ui::requireChosenEntry(this, *m_ui->ListView1, QStringLiteral("没有可修改的记录"),
                                    QStringLiteral("请选择要修改的学生")))
        return;
    Const::EditMode = 1;
    FrmStudentUpdate editor(*this, this);
    editor.exec();
}

void FrmStudent::onDelete()
{
    qm::ui::KeyedList* list = m_ui->ListView1;
    if (!qm::ui::requireChosenEntry(this, *list, QStringLiteral("没有可删除的记录"),
                                    QStringLiteral("请选择要删除的学生")))
        return;
    const int at = list->currentIndex();
    if (!qm::ui::ask(this, QStringLiteral("确实要删除学生 ") + list->subItem(at, 1) + QStringLiteral(" 的信息吗？")))
        return;
    const QString stuId = Const::entryIdOf(list->key(at));
    // All six deletes or none: the guard rolls back a transaction left open.
    const bool deleted = Const::guard(this, [&] {
        qm::Connection& conn = Const::Conn();
        conn.beginTrans();
        for (const char* table : kStudentTables)
            conn.execute(QStringLiteral("DELETE FROM %1 WHERE StuID = ?").arg(QLatin1String(table)), {stuId});
        conn.commitTrans();
    });
    if (!deleted)
        return;
    Const::guard(this, [&] {
        list->removeAt(at);
        if (list->count() == 0) {
            ClearStuDetail();
            ShowStuFamily(QStringLiteral("0"));
            return;
        }
        list->setHighlighted(list->currentIndex(), true);
        showChosenStudent();
    });
}

// --- the family buttons ---

void FrmStudent::onFamilyAdd()
{
    if (!qm::ui::requireChosenEntry(this, *m_ui->ListView1, QStringLiteral("没有学生信息"),
                                    QStringLiteral("请先选择学生")))
        return;
    Const::EditMode = 0;
    FrmFamilyUpdate editor(*this, this);
    editor.exec();
}

void FrmStudent::onFamilyEdit()
{
    if (!m_rsFamily->isOpen() || m_rsFamily->recordCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可修改的记录"));
        return;
    }
    Const::EditMode = 1;
    FrmFamilyUpdate editor(*this, this);
    editor.exec();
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
    Const::guard(this, [&] { qm::deleteAndMoveOn(rs); });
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
    Const::guard(this, [&] {
        const QString stuId = selectedEntryId();
        qm::Recordset rs;
        rs.open(Const::Conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId},
                qm::LockMode::Optimistic);
        if (rs.recordCount() == 0)
            throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
        if (!Const::FileToColumn(path, rs, QStringLiteral("Photo")))
            return; // missing or empty: FileToColumn has said so, the photo stays
        if (!m_ui->Image1->loadFile(path))
            throw qm::Error(qm::ErrorCode::PictureLoadFailed, path);
    });
}

void FrmStudent::onDeletePhoto()
{
    m_ui->Pic_Menu->hide();
    Const::guard(this, [&] {
        const QString stuId = selectedEntryId();
        qm::Recordset rs;
        rs.open(Const::Conn(), QStringLiteral("SELECT StuID, Photo FROM students WHERE StuID = ?"), {stuId},
                qm::LockMode::Optimistic);
        if (rs.recordCount() == 0)
            throw qm::Error(qm::ErrorCode::RowNotFound, QStringLiteral("student %1 for the photo").arg(stuId));
        rs.setNull(QStringLiteral("Photo"));
        rs.update();
        m_ui->Image1->clear();
    });
}
