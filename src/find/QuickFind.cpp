/*
 * Typing runs search(), which asks the index for matches, fills a three-column model and has the
 * completer show it under the box. Picking an entry or pressing Enter goes through choose(), which
 * reads the id back from the model row and emits it. Both share m_model, and the completer does
 * not filter it, so a row in the drop-down is the same row in the model. The index is fetched anew
 * for each search and no reference to it is kept between events.
 */
#include "find/QuickFind.h"

#include "find/SessionIndex.h"
#include "session/Guard.h"

#include <QCompleter>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QStyle>
#include <QTreeView>

namespace qm::ui {

namespace {

constexpr int kIdRole = Qt::UserRole + 1;
constexpr int kMaxResults = 20;

} // namespace

QuickFind::QuickFind(QWidget* parent)
    : QWidget(parent), m_edit(new QLineEdit(this)), m_popup(new QTreeView), m_model(new QStandardItemModel(0, 3, this)),
      m_completer(new QCompleter(this))
{
    setObjectName(QStringLiteral("QuickFind"));
    m_edit->setObjectName(QStringLiteral("txtQuickFind"));
    m_edit->setAccessibleName(QStringLiteral("快速查找"));
    m_edit->setPlaceholderText(QStringLiteral("快速查找：学号、姓名、拼音 (Ctrl+F)"));
    m_edit->setClearButtonEnabled(true);
    m_edit->setMinimumWidth(m_edit->fontMetrics().horizontalAdvance(m_edit->placeholderText()) + 40);
    // The box may grow to one and a half times its minimum: 240 pixels give at most 360.
    setMaximumWidth(m_edit->minimumWidth() * 3 / 2);
    m_edit->installEventFilter(this);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->addWidget(m_edit);
    setFocusProxy(m_edit);

    m_model->setHorizontalHeaderLabels({QStringLiteral("学号"), QStringLiteral("姓名"), QStringLiteral("班级")});
    m_popup->setObjectName(QStringLiteral("lstQuickFind"));
    m_popup->setAccessibleName(QStringLiteral("查找结果"));
    m_popup->setRootIsDecorated(false);
    m_popup->setUniformRowHeights(true);
    m_popup->header()->hide();
    m_popup->header()->setStretchLastSection(false);
    m_popup->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The box drives the drop-down itself; the completer only shows it and passes
    // the keys typed while it is open on to the box.
    m_completer->setCompletionMode(QCompleter::UnfilteredPopupCompletion);
    m_completer->setModel(m_model);
    // m_popup was created without a parent because the completer takes ownership of it here.
    m_completer->setPopup(m_popup);
    m_completer->setMaxVisibleItems(kMaxResults);
    m_completer->setWidget(m_edit);
    // The lambda runs at each request, not here, so building the widget does not yet read any
    // students.
    m_index = []() -> const qm::find::StudentIndex& { return qm::find::SessionIndex::instance().index(); };

    // textEdited, unlike textChanged, is silent when code sets the text, so only the user's typing
    // opens the drop-down.
    connect(m_edit, &QLineEdit::textEdited, this, &QuickFind::search);
    connect(m_completer, qOverload<const QModelIndex&>(&QCompleter::activated), this,
            [this](const QModelIndex& index) { choose(index.row()); });
    connect(m_edit, &QLineEdit::returnPressed, this, [this] {
        if (m_model->rowCount() > 0)
            choose(0);
    });
}

QuickFind::~QuickFind() = default;

int QuickFind::resultCount() const
{
    return m_model->rowCount();
}

QString QuickFind::resultId(int row) const
{
    // A row outside the model gives an invalid index and so an empty id, which choose() ignores.
    return m_model->index(row, 0).data(kIdRole).toString();
}

void QuickFind::activate()
{
    m_edit->setFocus(Qt::ShortcutFocusReason);
    m_edit->selectAll();
}

bool QuickFind::eventFilter(QObject* watched, QEvent* event)
{
    // Read the students again (when they changed) before the first key is typed, so
    // no keystroke waits for it.
    if (watched == m_edit && event->type() == QEvent::FocusIn)
        currentIndex();
    return QWidget::eventFilter(watched, event);
}

// The result stays null unless the source returned an index; search() then closes the drop-down as
// it does for blank text.
const qm::find::StudentIndex* QuickFind::currentIndex()
{
    const qm::find::StudentIndex* index = nullptr;
    qm::ui::guard(window(), [&] { index = &m_index(); });
    return index;
}

void QuickFind::search(const QString& text)
{
    // Old rows go first, so that Enter after clearing the box cannot choose a student from the
    // previous search.
    m_model->removeRows(0, m_model->rowCount());
    const qm::find::StudentIndex* index = text.trimmed().isEmpty() ? nullptr : currentIndex();
    if (!index) {
        m_popup->hide();
        return;
    }
    for (const qm::find::Found& f : index->find(text, kMaxResults)) {
        QList<QStandardItem*> row{new QStandardItem(f.number), new QStandardItem(f.name),
                                  new QStandardItem(f.classPath)};
        for (QStandardItem* item : row) {
            item->setEditable(false);
            item->setToolTip(item->text());
        }
        // The id sits on the first column's item only, which is where resultId() looks for it.
        row.front()->setData(f.id, kIdRole);
        m_model->appendRow(row);
    }
    if (m_model->rowCount() == 0) {
        m_popup->hide();
        return;
    }
    // Room for the frame and a scroll bar, then the columns: 2 + 17 + 90 + 60 + 150 gives 319
    // pixels. The popup takes the larger of this and the box's width.
    int width = m_popup->frameWidth() * 2 + m_popup->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    for (int c = 0; c < 3; ++c) {
        m_popup->resizeColumnToContents(c);
        width += m_popup->columnWidth(c);
    }
    QRect under = m_edit->rect();
    under.setWidth(std::max(under.width(), width));
    m_completer->complete(under);
}

void QuickFind::choose(int row)
{
    const QString id = resultId(row);
    m_popup->hide();
    if (!id.isEmpty())
        emit studentChosen(id);
}

} // namespace qm::ui
