/*
 * Shows the change log in a window with filters, a grid of entries and a pane comparing the values
 * before and after the selected one. onQuery() stores the filter in m_shown and resets the model
 * with a function that reads pages from the store; a change of the current row, or a reset of the
 * model, brings showDetail() to rebuild the pane. onExport() runs its own query with m_shown
 * rather than taking the grid's rows, since the grid may have loaded only the first pages.
 * Database reads after construction go through guard(), while those made directly in the
 * constructor do not.
 */
#include "changelog/FrmChangeLog.h"

#include "changelog/ChangeLogModel.h"
#include "controls/ChildWindow.h"
#include "controls/MessageBox.h"
#include "controls/Progress.h"
#include "data/Recordset.h"
#include "data/Schema.h"
#include "domain/Session.h"
#include "reports/ExportToExcel.h"
#include "session/Guard.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QHeaderView>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSplitter>
#include <QTableView>
#include <QTableWidget>

namespace {

// An export of more than this many rows reports progress: 5000 rows go without, 5001 with it.
constexpr int kProgressFrom = 5000;

// A value of the detail pane: text as it is, null as nothing, a number as JSON writes it.
QString valueText(const QJsonValue& v)
{
    switch (v.type()) {
    case QJsonValue::Null:
    case QJsonValue::Undefined:
        return {};
    case QJsonValue::String:
        return v.toString();
    case QJsonValue::Double:
        // Up to 15 significant digits without trailing zeros, so 12.50 shows as 12.5.
        return QString::number(v.toDouble(), 'g', 15);
    case QJsonValue::Bool:
        return v.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    default:
        // Arrays and objects end up here. They are written inside a wrapping object, so [1,2]
        // shows as {"v":[1,2]}.
        return QString::fromUtf8(QJsonDocument(QJsonObject{{QStringLiteral("v"), v}}).toJson(QJsonDocument::Compact));
    }
}

QDateEdit* dateBox(QWidget* parent, const QString& name, const QDate& date)
{
    auto* box = new QDateEdit(date, parent);
    box->setObjectName(name);
    box->setCalendarPopup(true);
    box->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    return box;
}

} // namespace

FrmChangeLog::FrmChangeLog(QWidget* parent) : QWidget(parent), m_model(new ChangeLogModel(this))
{
    setObjectName(QStringLiteral("FrmChangeLog"));
    setWindowTitle(QStringLiteral("操作日志"));
    const QDate today = QDate::currentDate();

    // Starts unchecked, so the first list is not limited by date. The preset range takes effect
    // once the box is checked and spans 31 days, today and the 30 before it.
    m_useDates = new QCheckBox(QStringLiteral("日期"), this);
    m_useDates->setObjectName(QStringLiteral("chkDate"));
    m_from = dateBox(this, QStringLiteral("dtFrom"), today.addDays(-30));
    m_to = dateBox(this, QStringLiteral("dtTo"), today);
    m_user = new QComboBox(this);
    m_user->setObjectName(QStringLiteral("cboUser"));
    m_user->setEditable(true); // also a number no longer among the users
    m_table = new QComboBox(this);
    m_table->setObjectName(QStringLiteral("cboTable"));
    m_text = new QLineEdit(this);
    m_text->setObjectName(QStringLiteral("txtText"));
    m_text->setPlaceholderText(QStringLiteral("修改前或修改后的内容"));
    m_query = new QPushButton(QStringLiteral("查询"), this);
    m_query->setObjectName(QStringLiteral("cmdQuery"));
    m_export = new QPushButton(QStringLiteral("导出"), this);
    m_export->setObjectName(QStringLiteral("cmdExport"));
    m_close = new QPushButton(QStringLiteral("关闭"), this);
    m_close->setObjectName(QStringLiteral("cmdClose"));

    m_grid = new QTableView(this);
    m_grid->setObjectName(QStringLiteral("grdLog"));
    // Has to come before the connection to selectionModel() below, because setModel() gives the
    // view a new selection model.
    m_grid->setModel(m_model);
    m_grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_grid->setSelectionMode(QAbstractItemView::SingleSelection);
    m_grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_grid->verticalHeader()->hide();
    m_grid->horizontalHeader()->setStretchLastSection(true);
    m_grid->setColumnWidth(0, 170);

    m_detail = new QTableWidget(0, 3, this);
    m_detail->setObjectName(QStringLiteral("grdDetail"));
    m_detail->setHorizontalHeaderLabels({QStringLiteral("字段"), QStringLiteral("修改前"), QStringLiteral("修改后")});
    m_detail->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_detail->verticalHeader()->hide();
    m_detail->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    m_detail->setWordWrap(true);

    // Created without a parent; addLayout() below hands it to the window's layout.
    auto* filters = new QGridLayout;
    filters->addWidget(m_useDates, 0, 0);
    filters->addWidget(m_from, 0, 1);
    filters->addWidget(new QLabel(QStringLiteral("至"), this), 0, 2);
    filters->addWidget(m_to, 0, 3);
    filters->addWidget(new QLabel(QStringLiteral("用户"), this), 0, 4);
    filters->addWidget(m_user, 0, 5);
    filters->addWidget(new QLabel(QStringLiteral("数据表"), this), 1, 0);
    filters->addWidget(m_table, 1, 1);
    filters->addWidget(new QLabel(QStringLiteral("内容"), this), 1, 2);
    filters->addWidget(m_text, 1, 3, 1, 3);
    filters->addWidget(m_query, 0, 6);
    filters->addWidget(m_export, 1, 6);
    filters->addWidget(m_close, 0, 7);
    auto* split = new QSplitter(Qt::Vertical, this);
    split->addWidget(m_grid);
    split->addWidget(m_detail);
    split->setStretchFactor(0, 3);
    split->setStretchFactor(1, 2);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(filters);
    layout->addWidget(split, 1);

    // The caption is for display and the item data holds the stored table name, which filter()
    // reads. The empty data of this first item means no table condition.
    m_table->addItem(QStringLiteral("（全部）"), QString());
    for (const QString& table : qm::allTableNames())
        m_table->addItem(tableCaption(table), table);
    // A failure here propagates to the frame, which shows its standard message and opens nothing.
    qm::ChangeLogStore store(qm::session::Conn());
    // The blank first entry leaves the user unfiltered.
    m_user->addItem(QString());
    m_user->addItems(store.userNumbers());

    connect(m_query, &QPushButton::clicked, this, &FrmChangeLog::onQuery);
    connect(m_export, &QPushButton::clicked, this, &FrmChangeLog::onExport);
    connect(m_close, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });
    connect(m_text, &QLineEdit::returnPressed, this, &FrmChangeLog::onQuery);
    // showDetail() takes no arguments and asks the grid for its current row, so the indexes the
    // signal carries are dropped.
    connect(m_grid->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &FrmChangeLog::showDetail);
    // Resetting a selection model emits no row change, so the pane needs this signal to be
    // cleared. The model has no rows at that moment, and entry() therefore answers null.
    connect(m_model, &QAbstractItemModel::modelReset, this, &FrmChangeLog::showDetail);
    // The first page: a failure propagates to the frame like any other load.
    m_shown = filter();
    // Reads a single row merely to let an error out of the constructor. The reads in onQuery() are
    // guarded, so without this one a failure would be shown there and the window would still open,
    // empty.
    qm::ChangeLogStore(qm::session::Conn()).page(m_shown, std::nullopt, 1);
    onQuery();
    qm::ui::setUpChildWindow(this, 14400, 9000, m_query, m_close);
}

qm::ChangeLogFilter FrmChangeLog::filter() const
{
    qm::ChangeLogFilter f;
    if (m_useDates->isChecked()) {
        f.from = m_from->date();
        f.to = m_to->date();
    }
    // Trimmed because the box can be typed into and the number is matched as a whole. The search
    // text below keeps its spaces, as they may be part of what is sought.
    f.userNo = m_user->currentText().trimmed();
    f.table = m_table->currentData().toString();
    f.text = m_text->text();
    return f;
}

void FrmChangeLog::onQuery()
{
    m_shown = filter();
    // Equal dates pass and select that one day, since both ends are included.
    if (m_shown.from && m_shown.to && *m_shown.from > *m_shown.to) {
        qm::ui::notice(this, QStringLiteral("起始日期不能晚于结束日期"));
        return;
    }
    // Pages are read as the grid scrolls; a failure there is shown and ends the list.
    m_model->reset([this](std::optional<qint64> olderThan, int limit) {
        // Declared outside the guarded call: when the read fails, the list stays empty, and the
        // model takes an empty page as the end.
        QList<qm::ChangeLogRow> rows;
        qm::ui::guard(this, [&] { rows = qm::ChangeLogStore(qm::session::Conn()).page(m_shown, olderThan, limit); });
        return rows;
    });
    // Selecting the row also makes it current, which fills the detail pane through
    // currentRowChanged.
    if (m_model->rowCount() > 0)
        m_grid->selectRow(0);
}

// Reads the flag showDetail() keeps in the first column's item, not the visible mark or the font.
// A row without an item counts as unmarked.
bool FrmChangeLog::isMarked(const QTableWidget& detail, int row)
{
    const QTableWidgetItem* item = detail.item(row, 0);
    return item && item->data(Qt::UserRole).toBool();
}

void FrmChangeLog::showDetail()
{
    m_detail->setRowCount(0);
    // Without a current index the row is -1, for which entry() answers null, and the pane stays
    // empty.
    const qm::ChangeLogRow* e = m_model->entry(m_grid->currentIndex().row());
    if (!e)
        return;
    const QJsonObject before = QJsonDocument::fromJson(e->before.toUtf8()).object();
    const QJsonObject after = QJsonDocument::fromJson(e->after.toUtf8()).object();
    // The fields of the earlier values come first, followed by those found only in the later ones,
    // so a field present in both gets one row.
    QStringList keys = before.keys();
    for (const QString& key : after.keys())
        if (!keys.contains(key))
            keys << key;
    m_detail->setRowCount(int(keys.size()));
    for (int i = 0; i < keys.size(); ++i) {
        // value() gives Undefined for a missing key, and that differs even from a JSON null. A
        // field that is null on one side and absent on the other is thus marked, though both cells
        // are blank.
        const QString& key = keys.at(i);
        // A field is changed when both sides hold it and differ; an added or deleted
        // row has one side only, and every field of it is marked.
        const bool changed = before.value(key) != after.value(key);
        // The field under the caption the windows give it, else under its column's name.
        const QString field = fieldCaptionOrName(e->table, key);
        auto* name = new QTableWidgetItem(changed ? QStringLiteral("● ") + field : field);
        // Kept as data so that isMarked() does not depend on the text.
        name->setData(Qt::UserRole, changed);
        // The caption may hide the column's name, so the tooltip carries it.
        name->setToolTip(key);
        auto* was = new QTableWidgetItem(valueText(before.value(key)));
        auto* now = new QTableWidgetItem(valueText(after.value(key)));
        for (QTableWidgetItem* item : {name, was, now}) {
            if (changed) {
                QFont font = item->font();
                font.setBold(true);
                item->setFont(font);
                item->setBackground(QColor(255, 244, 200));
            }
        }
        // The table takes ownership of the items, and setRowCount(0) deletes them at the next
        // call.
        m_detail->setItem(i, 0, name);
        m_detail->setItem(i, 1, was);
        m_detail->setItem(i, 2, now);
    }
    // Comes last because the heights depend on the wrapped text of the filled cells.
    m_detail->resizeRowsToContents();
}

void FrmChangeLog::onExport()
{
    if (m_model->rowCount() == 0) {
        qm::ui::notice(this, QStringLiteral("没有可导出的数据"));
        return;
    }
    // The dialog is a member and is used again for later exports, so the previous file name is
    // cleared.
    m_dialog.setFileName(QString());
    m_dialog.setFilter(qm::kWorkbookFilter);
    m_dialog.setDefaultExt(QStringLiteral("xlsx"));
    if (!m_dialog.showSave(this))
        return;
    const QString path = m_dialog.fileName();
    // Stays false when the user is told of too many rows, when the guarded code fails or when
    // ExportToExcel() answers false, so success is reported only for a written workbook.
    bool written = false;
    qm::ui::guard(this, [&] {
        qm::Recordset rs;
        qm::ChangeLogStore(qm::session::Conn()).openExport(rs, m_shown);
        // Checked before anything is written; exactly kMaxExportRows rows are still exported.
        if (rs.recordCount() > qm::kMaxExportRows) {
            qm::ui::notice(this, QStringLiteral("导出的数据超过%1行，无法导出").arg(qm::kMaxExportRows));
            return;
        }
        qm::ui::ProgressDialog progress(this);
        written = qm::ExportToExcel(rs, path, {}, rs.recordCount() > kProgressFrom ? &progress : nullptr);
    });
    if (written)
        qm::ui::information(this, QStringLiteral("导出成功！"));
}
