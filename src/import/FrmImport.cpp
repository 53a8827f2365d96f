/*
 * Takes a student list from file to database by way of a preview the user can inspect. Control
 * runs through openFile, readSource and checkSource, which fill m_source, m_table and m_preview in
 * turn; a change of sheet, encoding or class enters that chain again at the step it affects. The
 * model merely points at m_preview, so it is switched or cleared before the old preview is freed.
 * m_written marks a preview already stored, which blocks a second import and a re-check on a
 * change of class. File and database work started by the user runs inside qm::ui::guard, and
 * updateButtons follows a change of state.
 */
#include "import/FrmImport.h"

#include "ui_FrmImport.h"

#include "classes/ClassStore.h"
#include "controls/ChildWindow.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Error.h"
#include "domain/Session.h"
#include "import/PreviewModel.h"
#include "import/SourceFile.h"
#include "import/StudentWorkbook.h"
#include "import/StudentWrite.h"
#include "session/Guard.h"
#include "session/LoadClassTree.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>

using namespace qm::importing;

namespace {

const QString kOpenFilter = QStringLiteral("学生名单(*.xlsx;*.csv)|*.xlsx;*.csv|Excel 工作簿(*.xlsx)|*.xlsx|"
                                           "CSV 文件(*.csv)|*.csv|所有文件(*.*)|*.*");
const QString kWorkbookFilter = QStringLiteral("Excel 工作簿(*.xlsx)|*.xlsx");

// The encodings offered, in the drop-down's order.
constexpr TextEncoding kEncodings[] = {TextEncoding::Detect, TextEncoding::Utf8, TextEncoding::Gb18030};

// A busy cursor while a file is read and checked.
class BusyCursor final
{
public:
    BusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    // Runs on a throw too, and before the catch block of the try that holds the cursor, so an
    // error notice appears under the normal cursor.
    ~BusyCursor() { QApplication::restoreOverrideCursor(); }
};

} // namespace

FrmImport::FrmImport(QWidget* parent)
    : QWidget(parent), m_ui(std::make_unique<Ui::FrmImport>()), m_model(std::make_unique<PreviewModel>())
{
    m_ui->setupUi(this);
    m_ui->TreeView1->setAccessibleName(QStringLiteral("班级树"));
    m_ui->gridPreview->setAccessibleName(QStringLiteral("导入预览"));
    m_ui->gridPreview->setModel(m_model.get());
    m_ui->gridPreview->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_ui->gridPreview->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_ui->gridPreview->verticalHeader()->setVisible(false);
    m_ui->gridPreview->verticalHeader()->setDefaultSectionSize(m_ui->gridPreview->fontMetrics().height() + 6);
    m_ui->gridPreview->horizontalHeader()->setDefaultSectionSize(90);
    m_ui->gridPreview->setWordWrap(false);
    // Filled before the signals are connected, so no handler runs here. An entry's position is its
    // index in kEncodings, which chosenEncoding relies on.
    for (TextEncoding e : kEncodings)
        m_ui->CboEncoding->addItem(encodingName(e));
    m_ui->CboEncoding->setSelectedIndex(0);
    m_ui->LblColumns->hide();

    m_openDialog.setFilter(kOpenFilter);
    m_openDialog.setDialogTitle(QStringLiteral("选择要导入的学生名单"));
    m_saveDialog.setFilter(kWorkbookFilter);
    m_saveDialog.setDefaultExt(QStringLiteral("xlsx"));

    connect(m_ui->cmdBrowse, &QPushButton::clicked, this, &FrmImport::onBrowse);
    connect(m_ui->cmdImport, &QPushButton::clicked, this, &FrmImport::onImport);
    connect(m_ui->cmdSaveErrors, &QPushButton::clicked, this, &FrmImport::onSaveErrors);
    connect(m_ui->cmdTemplate, &QPushButton::clicked, this, &FrmImport::onTemplate);
    connect(m_ui->cmdClose, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    connect(m_ui->chkFaultyOnly, &QCheckBox::toggled, this, &FrmImport::showFaultyOnly);
    // The class matters to the check alone, so the rows already read are checked again without
    // reading the file. After an import this is skipped, since the rows just written would be
    // reported as already existing.
    connect(m_ui->TreeView1, &qm::ui::KeyedTree::nodeChosen, this, [this] {
        if (m_table && !m_written)
            qm::ui::guard(this, [this] { checkSource(); });
    });
    // m_filling keeps openFile's own changes to the list from starting reads of their own;
    // openFile calls readSource once when the list is complete.
    connect(m_ui->CboSheet, &qm::ui::DropDown::selectionChanged, this, [this] {
        if (!m_filling && m_source)
            qm::ui::guard(this, [this] { readSource(); });
    });
    // Reading a workbook ignores the encoding, so a new choice matters to a CSV file alone.
    connect(m_ui->CboEncoding, &qm::ui::DropDown::selectionChanged, this, [this] {
        if (!m_filling && m_source && !m_source->isWorkbook())
            qm::ui::guard(this, [this] { readSource(); });
    });

    // The connections already exist, but a node chosen while the tree opens does nothing because
    // m_table is still null.
    qm::ui::openClassTree(*m_ui->TreeView1, qm::ClassStore(qm::session::Conn()).all());
    updateButtons();
    qm::ui::setUpChildWindow(this, 13500, 8400, nullptr, m_ui->cmdClose);
}

FrmImport::~FrmImport()
{
    // The grid goes before its model, so closing resets nothing: a reset of a large
    // preview would have the accessibility bridge tell a screen reader about every
    // cell it had read, which takes minutes.
    delete m_ui->gridPreview;
    m_ui->gridPreview = nullptr;
}

// Maps the drop-down position back to kEncodings; with nothing selected (-1) the encoding is
// detected.
TextEncoding FrmImport::chosenEncoding() const
{
    const int i = m_ui->CboEncoding->selectedIndex();
    return i >= 0 && i < int(std::size(kEncodings)) ? kEncodings[i] : TextEncoding::Detect;
}

// Derives each button from the current members, so it must run after m_source, m_preview or
// m_written changes. Rows with errors can still be saved after an import, which is why that button
// does not look at m_written.
void FrmImport::updateButtons()
{
    const bool any = m_preview != nullptr;
    m_ui->cmdImport->setEnabled(any && !m_written && m_preview->readyCount() > 0);
    m_ui->cmdSaveErrors->setEnabled(any && m_preview->faultyCount() > 0);
    // With a single sheet there is nothing to choose, and a CSV file has no sheets at all.
    m_ui->CboSheet->setEnabled(m_source && m_source->isWorkbook() && m_ui->CboSheet->count() > 1);
    m_ui->CboEncoding->setEnabled(m_source && !m_source->isWorkbook());
}

void FrmImport::clearPreview(const QString& summary)
{
    // The model lets go of the preview before it is freed; the other way round the grid could read
    // rows that no longer exist. m_source stays, so another sheet or encoding can still be tried.
    m_model->setPreview(nullptr);
    m_preview.reset();
    m_table.reset();
    m_written = false;
    m_ui->LblSummary->setText(summary);
    m_ui->LblColumns->hide();
    updateButtons();
}

void FrmImport::showFaultyOnly()
{
    m_model->setFaultyOnly(m_ui->chkFaultyOnly->isChecked());
}

void FrmImport::onBrowse()
{
    if (!m_openDialog.showOpen(this))
        return;
    openFile(m_openDialog.fileName());
}

void FrmImport::openFile(const QString& path)
{
    // Dropped before clearPreview, whose updateButtons then disables both drop-downs. If the new
    // file cannot be opened, no earlier source is left for a handler to read.
    m_source.reset();
    clearPreview({});
    m_ui->txtFile->setText(QDir::toNativeSeparators(path));
    m_filling = true;
    m_ui->CboSheet->clear();
    // Each file starts with detection again, whatever was chosen for the one before.
    m_ui->CboEncoding->setSelectedIndex(0);
    m_filling = false;
    qm::ui::guard(this, [&] {
        try {
            BusyCursor busy;
            m_source = std::make_unique<SourceFile>(path);
        } catch (const SourceError& e) {
            m_source.reset();
            clearPreview(QStringLiteral("无法读取：") + e.message());
            qm::ui::notice(this, e.message());
            return;
        }
        m_filling = true;
        m_ui->CboSheet->addItems(m_source->sheetNames());
        // A CSV file has no sheet names, so nothing is selected; readSource turns that -1 into 0.
        m_ui->CboSheet->setSelectedIndex(m_source->isWorkbook() ? 0 : -1);
        m_filling = false;
        readSource();
    });
    // Reached after a failure as well, so the buttons match whatever the steps above left behind.
    updateButtons();
}

void FrmImport::readSource()
{
    // Cleared first, so a failed or cancelled read leaves no rows of an earlier sheet on screen.
    // Callers make sure m_source is set.
    clearPreview({});
    // A long read shows its progress (after a moment) and can be cancelled.
    qm::ui::ProgressDialog progress(this);
    try {
        BusyCursor busy;
        TextEncoding used = TextEncoding::Detect;
        const TextEncoding asked = chosenEncoding();
        m_table = std::make_unique<SourceTable>(
            m_source->read(std::max(0, m_ui->CboSheet->selectedIndex()), asked, &used, &progress));
        // checkSource appends this note to the summary: nothing for a workbook, otherwise the
        // encoding used and whether it was detected or chosen.
        m_encodingNote = m_source->isWorkbook() ? QString()
                         : asked == TextEncoding::Detect
                             ? QStringLiteral("（编码：自动检测为 %1）").arg(encodingName(used))
                             : QStringLiteral("（编码：%1）").arg(encodingName(used));
        // Bytes the encoding used could not decode: the other one is offered.
        m_encodingOffer.clear();
        // The rows are still shown. If UTF-8 was used the hint names GB18030, and after GB18030 it
        // names UTF-8.
        if (m_table->undecodable) {
            const TextEncoding other = used == TextEncoding::Utf8 ? TextEncoding::Gb18030 : TextEncoding::Utf8;
            m_encodingOffer = QStringLiteral("（有按 %1 无法识别的字节，可在“CSV 编码”中改选 %2）")
                                  .arg(encodingName(used), encodingName(other));
        }
    } catch (const SourceError& e) {
        clearPreview(QStringLiteral("无法读取：") + e.message());
        qm::ui::notice(this, e.message());
        return;
    } catch (const qm::Cancelled&) {
        clearPreview(QStringLiteral("已取消读取文件"));
        return;
    }
    checkSource();
}

void FrmImport::checkSource()
{
    // Needs m_table, which readSource has just set or the tree's handler has tested. The root node
    // stands for no class, so classId is then empty and rows without a class of their own become
    // faulty.
    const QString node = m_ui->TreeView1->selectedKey();
    const QString classId =
        node.isEmpty() || node == QLatin1String(qm::kClassRootKey) ? QString() : qm::classIdOf(node);
    try {
        BusyCursor busy;
        // Built in a local first: if loading the context or checking throws, the model and
        // m_preview still belong together.
        auto preview = std::make_unique<Preview>(checkRows(*m_table, loadCheckContext(qm::session::Conn(), classId)));
        // The model moves to the new preview before the assignment below frees the old one.
        m_model->setPreview(preview.get());
        m_preview = std::move(preview);
    } catch (const SourceError& e) {
        // A fault of the whole table, such as a missing column, leaves nothing to show. m_table is
        // kept, so choosing another class runs the check again.
        m_model->setPreview(nullptr);
        m_preview.reset();
        m_ui->LblSummary->setText(QStringLiteral("无法导入：") + e.message() + m_encodingOffer);
        m_ui->LblColumns->hide();
        updateButtons();
        qm::ui::notice(this, e.message());
        return;
    }
    // Matches the model, whose setPreview clears its own written flag.
    m_written = false;
    m_ui->LblSummary->setText(m_preview->summary() + m_encodingNote + m_encodingOffer);
    QStringList notes;
    if (!m_preview->unknownColumns.isEmpty())
        notes << QStringLiteral("未识别的列（已忽略）：") + m_preview->unknownColumns.join(QStringLiteral("、"));
    if (!m_preview->hasClassColumn) {
        const QString path = m_ui->TreeView1->nodeText(node);
        notes << (classId.isEmpty() ? QStringLiteral("文件中没有“班级”列：请在左侧选择要导入到的班级")
                                    : QStringLiteral("文件中没有“班级”列：全部导入到左侧选中的“%1”").arg(path));
    }
    m_ui->LblColumns->setText(notes.join(QStringLiteral("\n")));
    m_ui->LblColumns->setVisible(!notes.isEmpty());
    m_ui->gridPreview->resizeColumnToContents(PreviewModel::kLineColumn);
    // Measured from the longest status text rather than from the cells, so the width does not
    // depend on which statuses occur.
    m_ui->gridPreview->setColumnWidth(
        PreviewModel::kStatusColumn,
        m_ui->gridPreview->fontMetrics().horizontalAdvance(QStringLiteral("可导入（有提示）")) + 16);
    m_ui->gridPreview->setColumnWidth(PreviewModel::kProblemColumn, 300);
    // Hands the check box's state to the model, which does nothing when it already has it.
    showFaultyOnly();
    updateButtons();
}

void FrmImport::onImport()
{
    // Repeats the conditions that enable the button, so the steps below can rely on a preview with
    // at least one row to write.
    if (!m_preview || m_written || m_preview->readyCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可导入的学生"));
        return;
    }
    const int ready = m_preview->readyCount();
    const int faulty = m_preview->faultyCount();
    QString question = QStringLiteral("确实要导入 %1 名学生吗？").arg(ready);
    if (faulty > 0)
        question += QStringLiteral("\n有错误的 %1 行不会导入。").arg(faulty);
    if (!qm::ui::ask(this, question))
        return;

    // A long write shows its progress and can be cancelled.
    qm::ui::ProgressDialog progress(this);

    // The result is carried out of the guarded block and reported afterwards. Being cancelled or
    // meeting a taken number is an ordinary outcome here, not an error for the guard to show.
    enum class Outcome
    {
        Written,
        Taken,
        Cancelled
    } outcome = Outcome::Written;
    QString taken;
    int written = 0;
    const bool completed = qm::ui::guard(this, [&] {
        try {
            // Progress, and with it cancelling, is passed on above kProgressRows: 2000 ready rows
            // are written without it, 2001 with it.
            const WriteOutcome result =
                writeStudents(qm::session::Conn(), m_preview->rows, ready > kProgressRows ? &progress : nullptr);
            if (const auto* t = std::get_if<qm::Taken>(&result)) {
                outcome = Outcome::Taken;
                taken = t->value;
            } else {
                written = std::get<int>(result);
            }
        } catch (const qm::Cancelled&) {
            outcome = Outcome::Cancelled;
        }
    });
    // The preview stays and m_written stays false, so the same rows can be tried again.
    if (!completed) {
        m_ui->LblSummary->setText(QStringLiteral("导入失败，没有写入任何学生。") + m_preview->summary());
        return;
    }
    if (outcome == Outcome::Cancelled) {
        m_ui->LblSummary->setText(QStringLiteral("导入已取消，没有写入任何学生。") + m_preview->summary());
        qm::ui::notice(this, QStringLiteral("导入已取消，没有写入任何学生"));
        return;
    }
    // A number was free when the rows were checked but taken by the time of the write. The check
    // is repeated against the database as it is now, so the clash shows on its row.
    if (outcome == Outcome::Taken) {
        qm::ui::notice(this,
                       QStringLiteral("学号 ") + taken +
                           QStringLiteral(" 已经存在（刚由其他用户录入），没有写入任何学生；请查看重新检查的结果"));
        qm::ui::guard(this, [this] { checkSource(); });
        return;
    }
    // Both flags are needed: this one stops a second import, the model's makes the written rows
    // read as imported.
    m_written = true;
    m_model->setWritten(true);
    QString summary = QStringLiteral("已导入 %1 名学生。").arg(written);
    if (faulty > 0)
        summary += QStringLiteral("有错误的 %1 行没有导入，可用“保存错误行…”存为工作簿，改正后再导入。").arg(faulty);
    m_ui->LblSummary->setText(summary);
    updateButtons();
    emit qm::session::events().studentsImported(written);
    qm::ui::information(this, QStringLiteral("导入成功！共导入 %1 名学生").arg(written));
}

void FrmImport::onSaveErrors()
{
    if (!m_preview || m_preview->faultyCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有有错误的行"));
        return;
    }
    // Proposes a name beside the source file. completeBaseName drops just the last suffix, so
    // "a.b.xlsx" becomes "a.b_错误行.xlsx".
    const QFileInfo source(m_ui->txtFile->text());
    m_saveDialog.setDialogTitle(QStringLiteral("保存有错误的行"));
    m_saveDialog.setFileName(source.dir().filePath(source.completeBaseName() + QStringLiteral("_错误行.xlsx")));
    if (!m_saveDialog.showSave(this))
        return;
    // The success message depends on the guard's result, so it is not shown after a failed write.
    if (qm::ui::guard(this,
                      [&] { writeFaultyRows(m_saveDialog.fileName(), m_preview->rows, m_preview->hasClassColumn); }))
        qm::ui::information(this, QStringLiteral("保存成功！"));
}

void FrmImport::onTemplate()
{
    // The save dialog is shared with onSaveErrors, so title and file name are set anew before each
    // use. No source file is needed.
    m_saveDialog.setDialogTitle(QStringLiteral("导出导入模板"));
    m_saveDialog.setFileName(QStringLiteral("学生导入模板.xlsx"));
    if (!m_saveDialog.showSave(this))
        return;
    if (qm::ui::guard(this, [&] { writeTemplate(m_saveDialog.fileName()); }))
        qm::ui::information(this, QStringLiteral("导出成功！"));
}
