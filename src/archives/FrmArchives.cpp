/*
 * Lets the user browse archives by class node, edit them and move their documents in and out of
 * the table. Choosing a node runs listArchives(), which fills the list and ends in showCurrent();
 * that reads the card of the list's current row, or clears it when the list is empty. Tree and
 * list hold keys, which classIdOf() and entryIdOf() turn into the ids ArchiveStore takes. After an
 * entry or its document is stored, the card is read from the table again, so it also shows what
 * other users changed.
 */
#include "archives/FrmArchives.h"

#include "archives/ArchiveCard.h"
#include "archives/ArchiveStore.h"
#include "archives/FrmArchivesUpdate.h"
#include "classes/ClassStore.h"
#include "controls/BusyCursor.h"
#include "controls/ChildWindow.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "controls/Twips.h"
#include "domain/ArchiveFields.h"
#include "domain/Keys.h"
#include "domain/Session.h"
#include "session/FieldMap.h"
#include "session/Guard.h"
#include "session/LoadClassTree.h"

#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Pairs of a caption and its patterns, joined by bars, so a piece that is followed by another must
// end in one. The last pair admits every file: the type groups are a convenience, not a
// restriction.
const QString kUploadFilter = QStringLiteral("所有Word文档(*.doc; *.docx; *.dot; *.rtf)|*.doc; *.docx; *.dot; *.rtf|") +
                              QStringLiteral("所有Excel文档(*.xls; *.xlsx; *.xlt)|*.xls; *.xlsx; *.xlt|") +
                              QStringLiteral("PDF文档(*.pdf)|*.pdf|") + QStringLiteral("所有文件(*.*)|*.*");
const QString kNoEntries = QStringLiteral("请先添加档案");

} // namespace

FrmArchives::FrmArchives(QWidget* parent) : QWidget(parent)
{
    // The widgets must exist first: the FieldMap binds the card's boxes by their object names, and
    // the connections below use pointers that build() sets.
    build();
    m_card = std::make_unique<qm::ui::FieldMap>(this, qm::kArchiveFields, qm::ui::FieldMap::Side::Card);
    // The store raises qm::Error, and an exception must not pass through Qt's signal delivery, so
    // the slots put their database work under guard().
    connect(m_tree, &qm::ui::KeyedTree::nodeChosen, this, [this] { qm::ui::guard(this, [this] { listArchives(); }); });
    connect(m_list, &qm::ui::KeyedList::entryChosen, this, [this] { qm::ui::guard(this, [this] { showCurrent(); }); });
    connect(m_upload, &QPushButton::clicked, this, &FrmArchives::onUpload);
    connect(m_download, &QPushButton::clicked, this, &FrmArchives::onDownload);
    // These buttons are found by the names build() gave them. A name changed on one side alone
    // makes findChild() return null, and the click then does nothing.
    connect(findChild<QPushButton*>(QStringLiteral("cmdAdd")), &QPushButton::clicked, this, &FrmArchives::onAdd);
    connect(findChild<QPushButton*>(QStringLiteral("cmdEdit")), &QPushButton::clicked, this, &FrmArchives::onEdit);
    connect(findChild<QPushButton*>(QStringLiteral("cmdDel")), &QPushButton::clicked, this, &FrmArchives::onDelete);
    connect(m_close, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });

    // Unlike the later readings, these two run without guard(), so an error here leaves the
    // constructor and reaches whoever creates the window.
    qm::ui::openClassTree(*m_tree, qm::ClassStore(qm::session::Conn()).all());
    listArchives();
    qm::ui::addRefreshKey(this, [this] { qm::ui::guard(this, [this] { refresh(); }); });
    // 打印 and 导出到Excel take the list with every field of its entries.
    qm::reports::addGridOutput(
        this, findChild<QHBoxLayout*>(QStringLiteral("listButtons")), nullptr, [this] { return listRows(); },
        [this] {
            // Put together when it is called, so the heading follows the node selected then: with
            // a node 三班 selected it reads 班级档案管理（三班）.
            return windowTitle() + QStringLiteral("（") + m_tree->nodeText(m_tree->selectedKey()) +
                   QStringLiteral("）");
        });
    // Added after the output buttons, so that the free space falls to their right.
    findChild<QHBoxLayout*>(QStringLiteral("listButtons"))->addStretch(1);
    qm::ui::setUpChildWindow(this, 10275, 6255, nullptr, m_close);
}

// Defined here, where FieldMap is a complete type, because the unique_ptr m_card must be able to
// delete it.
FrmArchives::~FrmArchives() = default;

void FrmArchives::build()
{
    setObjectName(QStringLiteral("FrmArchives"));
    setWindowTitle(QStringLiteral("班级档案管理"));

    m_tree = new qm::ui::KeyedTree(this);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setAccessibleName(QStringLiteral("班级树"));
    m_list = new qm::ui::KeyedList(this);
    m_list->setObjectName(QStringLiteral("ListView1"));
    m_list->setAccessibleName(QStringLiteral("档案列表"));
    // The number takes a third of the list, the name the rest.
    m_list->setColumns({{QStringLiteral("档案编号"), 1200}, {QStringLiteral("档案名称")}});
    // With their height hints ignored, the equal stretch factors below share the column evenly
    // between tree and list, however many rows either holds; the minimum keeps both usable in a
    // low window.
    for (QWidget* view : {static_cast<QWidget*>(m_tree), static_cast<QWidget*>(m_list)}) {
        view->setSizePolicy(view->sizePolicy().horizontalPolicy(), QSizePolicy::Ignored);
        view->setMinimumHeight(80);
        view->setFixedWidth(qm::ui::twips(3600));
    }
    auto* left = new QVBoxLayout;
    left->addWidget(m_tree, 1);
    left->addWidget(m_list, 1);
    // 打印 and 导出到Excel of the list, under it (see the constructor).
    auto* listButtons = new QHBoxLayout;
    listButtons->setObjectName(QStringLiteral("listButtons"));
    left->addLayout(listButtons);

    const qm::ui::BuiltArchiveCard card =
        qm::ui::buildArchiveCard(this, QStringLiteral("Frame1"), qm::ui::ArchiveCardUse::Browse);
    m_upload = qm::ui::makeCardLink(QStringLiteral("Lbl_Trans"), QStringLiteral("上  传"), card.frame);
    m_download = qm::ui::makeCardLink(QStringLiteral("Lbl_Download"), QStringLiteral("下  载"), card.frame);
    // Hidden until ShowArcDetail() finds an entry with a document.
    m_download->setVisible(false);
    auto* links = new QHBoxLayout;
    links->addWidget(m_upload);
    links->addWidget(m_download);
    card.grid->addLayout(links, 0, 2);
    // The download link keeps its place while it is hidden, so nothing moves.
    QSizePolicy keep = m_download->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    m_download->setSizePolicy(keep);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    const char* names[] = {"cmdAdd", "cmdEdit", "cmdDel", "cmdClose"};
    const char* texts[] = {"添加", "修改", "删除", "关闭"};
    for (int i = 0; i < 4; ++i) {
        auto* b = new QPushButton(QString::fromUtf8(texts[i]), this);
        b->setObjectName(QLatin1String(names[i]));
        b->setAutoDefault(false);
        buttons->addWidget(b);
        // The constructor needs this button again, for its connection and for setUpChildWindow().
        if (i == 3)
            m_close = b;
    }
    auto* right = new QVBoxLayout;
    right->addWidget(card.frame, 1);
    right->addLayout(buttons);

    auto* layout = new QHBoxLayout(this);
    layout->addLayout(left);
    layout->addLayout(right, 1);
}

// --- the tree, the list and the card ---

QString FrmArchives::selectedClassId() const
{
    // Without a selected node the root's id "0" stands in, so the list shows the entries filed at
    // the root and a new one is filed there.
    const QString key = m_tree->selectedKey();
    return key.isEmpty() ? QStringLiteral("0") : qm::classIdOf(key);
}

QString FrmArchives::selectedArchiveId() const
{
    const int at = m_list->currentIndex();
    return at < 0 ? QString() : qm::entryIdOf(m_list->key(at));
}

qm::reports::GridRows FrmArchives::listRows() const
{
    // The captions of the card, without the spaces that spread them there.
    const char* const captions[] = {"档案编号", "档案名称", "关键字", "制定日期", "主要内容", "备注"};
    // Captions and widths are matched to kArchiveFields by index. A field added there needs a
    // value in both arrays, or the loop reads past their end.
    const int widths[] = {1200, 2400, 1500, 1200, 4000, 2400};
    qm::reports::GridRows rows;
    for (std::size_t i = 0; i < qm::kArchiveFields.size(); ++i)
        rows.columns.append({QString::fromUtf8(captions[i]), QLatin1String(qm::kArchiveFields[i].column), widths[i]});
    rows.conn = &qm::session::Conn();
    // The statement is handed over instead of the list's rows, since the list holds two of the six
    // fields. Its single parameter is the class id set below.
    rows.sql = qm::ArchiveStore(qm::session::Conn()).entriesUnderSql();
    rows.values = {selectedClassId()};
    return rows;
}

void FrmArchives::refresh()
{
    // The node and the archive that were chosen stay chosen where they still exist.
    const QString entry = m_list->count() > 0 ? m_list->key(m_list->currentIndex()) : QString();
    // The entry's key was taken above because listArchives() empties the list. It is looked up by
    // key, not by position: if a row above it has gone, an entry once at row 4 is found at row 3.
    // Row 0 needs no further step, as listArchives() has already shown the current row.
    qm::ui::reloadClassTree(*m_tree, qm::ClassStore(qm::session::Conn()).all());
    listArchives();
    if (const int at = entry.isEmpty() ? -1 : m_list->indexOfKey(entry); at > 0) {
        m_list->setHighlighted(at, true);
        m_list->scrollToItem(m_list->topLevelItem(at));
        showCurrent();
    }
}

void FrmArchives::listArchives()
{
    const QList<qm::ArchiveListEntry> stored = qm::ArchiveStore(qm::session::Conn()).entriesUnder(selectedClassId());
    QList<qm::ui::ListEntry> entries;
    entries.reserve(stored.size());
    for (const qm::ArchiveListEntry& e : stored)
        entries.append({qm::entryKeyOf(e.id), e.arcNo, {e.arcName}});
    // Emptied after the query has succeeded, so a failed reading leaves the old entries and their
    // card in place.
    m_list->clearEntries();
    m_list->addEntries(entries);
    showCurrent();
}

void FrmArchives::showCurrent()
{
    if (m_list->count() == 0)
        ClearArcDetail();
    else
        ShowArcDetail(selectedArchiveId());
}

void FrmArchives::ShowArcDetail(const QString& arcId)
{
    // Three outcomes: no value when the entry is gone, false when it has no document or one of
    // zero bytes, true when there is something to download. For a vanished entry just the card is
    // cleared; its row stays until the list is read again.
    const std::optional<bool> withDocument = qm::ui::showArchiveCard(*m_card, arcId);
    if (!withDocument) {
        // Deleted by another user since the list was read.
        ClearArcDetail();
        return;
    }
    m_download->setVisible(*withDocument);
}

void FrmArchives::ClearArcDetail()
{
    m_card->clear();
    m_download->setVisible(false);
}

bool FrmArchives::requireEntries()
{
    if (m_list->count() > 0)
        return true;
    qm::ui::notice(this, kNoEntries);
    return false;
}

// --- the document ---

void FrmArchives::onUpload()
{
    if (!requireEntries())
        return;
    // The same dialog serves downloads, which leave their own name and filter in it, so both are
    // set anew.
    m_commonDialog1.setFileName(QString());
    m_commonDialog1.setFilter(kUploadFilter);
    if (!m_commonDialog1.showOpen(this) || m_commonDialog1.fileName().isEmpty())
        return;
    const QString path = m_commonDialog1.fileName();
    // Kept for the whole upload, so the card read afterwards belongs to the entry that received
    // the file.
    const QString arcId = selectedArchiveId();
    const auto result = qm::ui::guarded(this, [&] {
        // Cursor and progress dialog end with this lambda, also on an error, and so are gone
        // before the messages below appear.
        const qm::ui::BusyCursor busy;
        qm::ui::ProgressDialog progress(this);
        return qm::ArchiveStore(qm::session::Conn()).upload(arcId, path, m_commonDialog1.fileTitle(), &progress);
    });
    if (result == qm::TransferResult::NoContent)
        qm::ui::notice(this, qm::noContentNotice(path));
    // An empty result means failure and compares unequal to any value. Done reads the card again
    // and reports success, a failure just reads the card, NoContent has given its notice, and
    // Cancelled does nothing, as the table is unchanged.
    const bool stored = result == qm::TransferResult::Done;
    const bool ran = result.has_value();
    // After a failure the card shows what the table holds now (another user may have
    // deleted the entry); after a success the link appears.
    if (stored || !ran)
        qm::ui::guard(this, [&] { ShowArcDetail(arcId); });
    if (stored)
        qm::ui::information(this, QStringLiteral("上传成功！"));
}

void FrmArchives::onDownload()
{
    if (!requireEntries())
        return;
    // A finished or cancelled download changes nothing in the table, so the card is read again
    // just after a failure.
    const QString arcId = selectedArchiveId();
    // What another user changed meanwhile shows on the card.
    if (qm::ui::downloadDocument(this, m_commonDialog1, arcId) == qm::ui::DownloadResult::Failed)
        qm::ui::guard(this, [&] { ShowArcDetail(arcId); });
}

// --- adding, changing and deleting ---

void FrmArchives::onAdd()
{
    const auto stored =
        qm::ui::runEditor<FrmArchivesUpdate>(this, qm::ui::EditorMode::Add, selectedClassId(), QString());
    if (!stored)
        return;
    // The new entry comes last, current and highlighted, until the list is read again.
    const int at =
        m_list->addEntry(qm::entryKeyOf(stored->id), stored->values.value(QStringLiteral("ArcNo")).toString(),
                         {stored->values.value(QStringLiteral("ArcName")).toString()});
    m_list->setHighlighted(at, true);
    // Read from the table instead of filled from `stored`, which does not say whether there is a
    // document; for a new entry this hides the link.
    qm::ui::guard(this, [&] { ShowArcDetail(stored->id); });
}

void FrmArchives::onEdit()
{
    if (!qm::ui::requireChosenEntry(this, *m_list, QStringLiteral("没有可修改的记录"),
                                    QStringLiteral("请选择要修改的记录")))
        return;
    const auto stored =
        qm::ui::runEditor<FrmArchivesUpdate>(this, qm::ui::EditorMode::Change, selectedClassId(), selectedArchiveId());
    if (!stored)
        return;
    // The row is rewritten where it stands and keeps its key, as the id does not change. A number
    // changed from A1 to A9 therefore moves to its sorted place at the next reading.
    const int at = m_list->currentIndex();
    m_list->setText(at, stored->values.value(QStringLiteral("ArcNo")).toString());
    m_list->setSubItem(at, 1, stored->values.value(QStringLiteral("ArcName")).toString());
    qm::ui::guard(this, [&] { ShowArcDetail(stored->id); });
}

void FrmArchives::onDelete()
{
    if (!qm::ui::requireChosenEntry(this, *m_list, QStringLiteral("没有可删除的记录"),
                                    QStringLiteral("请选择要删除的记录")))
        return;
    if (!qm::ui::ask(this, QStringLiteral("确实要删除当前档案吗？")))
        return;
    qm::ui::guard(this, [this] {
        // The row leaves the list after the table's row is deleted, so an error keeps both list
        // and card. An entry another user has already deleted raises none, and its row is removed
        // here too.
        qm::ArchiveStore(qm::session::Conn()).remove(selectedArchiveId());
        m_list->removeAt(m_list->currentIndex());
        if (m_list->count() == 0) {
            ClearArcDetail();
            return;
        }
        // The current index is asked for again, because the removal has shifted the rows.
        m_list->setHighlighted(m_list->currentIndex(), true);
        showCurrent();
    });
}
