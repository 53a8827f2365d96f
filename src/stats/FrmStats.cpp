/*
 * Shows evaluation statistics: a class tree, a term list and a student list on the left drive a
 * histogram and a history chart on the right. Each choice runs the steps that depend on it:
 * classChosen() loads the terms and calls termChosen(), which loads the totals into m_stats, fills
 * the student list, draws the histogram and ends with the history chart. refresh() replays this
 * chain and then restores the earlier choices. m_terms runs parallel to the items of the term
 * list, so a list index is also an index into it. Printing and saving are refused while m_stats is
 * empty.
 */
#include "stats/FrmStats.h"

#include "classes/ClassStore.h"
#include "controls/ChildWindow.h"
#include "controls/DropDown.h"
#include "controls/FileDialog.h"
#include "controls/KeyedList.h"
#include "controls/KeyedTree.h"
#include "controls/MessageBox.h"
#include "domain/Keys.h"
#include "domain/Session.h"
#include "reports/WidgetOutput.h"
#include "session/Guard.h"
#include "session/LoadClassTree.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <QValueAxis>

namespace {

// Fixed notation with one decimal: 80 becomes "80.0" and 78.46 becomes "78.5".
QString number(double v)
{
    return QString::number(v, 'f', 1);
}

// Builds the message page that takes a chart's place in its stack when there is nothing to draw;
// showHistogram() and showHistory() set the text.
QLabel* emptyState(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QLatin1String(name));
    l->setAlignment(Qt::AlignCenter);
    l->setWordWrap(true);
    l->setFrameShape(QFrame::StyledPanel);
    return l;
}

QChartView* chartView(QWidget* parent, const char* name, const QString& accessible)
{
    auto* v = new QChartView(parent);
    v->setObjectName(QLatin1String(name));
    v->setAccessibleName(accessible);
    v->setRenderHint(QPainter::Antialiasing);
    v->setMinimumSize(420, 220);
    return v;
}

} // namespace

// m_histogramPages and m_historyPages start without a parent; adding them to the layout of
// m_chartArea below gives them one, and with it an owner.
FrmStats::FrmStats(QWidget* parent)
    : QWidget(parent), m_tree(new qm::ui::KeyedTree(this)), m_term(new qm::ui::DropDown(this)),
      m_summary(new QLabel(this)), m_histogramPages(new QStackedWidget), m_students(new qm::ui::KeyedList(this)),
      m_historyPages(new QStackedWidget), m_chartArea(new QWidget(this)),
      m_print(new QPushButton(QStringLiteral("打印…"), this)),
      m_save(new QPushButton(QStringLiteral("保存为图片或PDF…"), this)),
      m_close(new QPushButton(QStringLiteral("关闭"), this))
{
    setObjectName(QStringLiteral("FrmStats"));
    setWindowTitle(QStringLiteral("测评统计"));
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setAccessibleName(QStringLiteral("班级树"));
    m_term->setObjectName(QStringLiteral("CboTerm"));
    auto* termLabel = new QLabel(QStringLiteral("学年学期："), this);
    termLabel->setBuddy(m_term);
    m_summary->setObjectName(QStringLiteral("LblSummary"));
    m_summary->setAccessibleName(QStringLiteral("统计结果"));
    m_students->setObjectName(QStringLiteral("ListView1"));
    m_students->setAccessibleName(QStringLiteral("学生总分"));
    m_students->setColumns({{QStringLiteral("学号"), 1200},
                            {QStringLiteral("姓名"), 1000},
                            {QStringLiteral("总分"), 800},
                            {QStringLiteral("名次"), 700}});
    m_print->setObjectName(QStringLiteral("cmdPrint"));
    m_save->setObjectName(QStringLiteral("cmdSave"));
    m_close->setObjectName(QStringLiteral("cmdClose"));
    for (QPushButton* b : {m_print, m_save, m_close})
        b->setAutoDefault(false);

    m_histogram = chartView(m_histogramPages, "chartHistogram", QStringLiteral("总分分布"));
    m_histogramEmpty = emptyState(m_histogramPages, "LblHistogramEmpty");
    m_histogramPages->addWidget(m_histogram);
    m_histogramPages->addWidget(m_histogramEmpty);
    m_history = chartView(m_historyPages, "chartHistory", QStringLiteral("历次总分和名次"));
    m_historyEmpty = emptyState(m_historyPages, "LblHistoryEmpty");
    m_historyPages->addWidget(m_history);
    m_historyPages->addWidget(m_historyEmpty);

    // What is printed and saved: the summary and both charts.
    auto* area = new QVBoxLayout(m_chartArea);
    area->setContentsMargins(0, 0, 0, 0);
    area->addWidget(m_summary);
    area->addWidget(m_histogramPages, 1);
    area->addWidget(m_historyPages, 1);

    auto* termRow = new QHBoxLayout;
    termRow->addWidget(termLabel);
    termRow->addWidget(m_term, 1);
    auto* left = new QVBoxLayout;
    left->addWidget(m_tree, 1);
    left->addLayout(termRow);
    left->addWidget(m_students, 1);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    buttons->addWidget(m_print);
    buttons->addWidget(m_save);
    buttons->addWidget(m_close);
    auto* right = new QVBoxLayout;
    right->addWidget(m_chartArea, 1);
    right->addLayout(buttons);
    auto* top = new QHBoxLayout(this);
    top->addLayout(left, 2);
    top->addLayout(right, 5);

    connect(m_tree, &qm::ui::KeyedTree::nodeChosen, this, [this] { qm::ui::guard(this, [this] { classChosen(); }); });
    connect(m_term, &qm::ui::DropDown::selectionChanged, this,
            [this] { qm::ui::guard(this, [this] { termChosen(); }); });
    connect(m_students, &qm::ui::KeyedList::entryChosen, this,
            [this] { qm::ui::guard(this, [this] { studentChosen(); }); });
    connect(m_print, &QPushButton::clicked, this, &FrmStats::onPrint);
    connect(m_save, &QPushButton::clicked, this, &FrmStats::onSave);
    connect(m_close, &QPushButton::clicked, this, [this] { qm::ui::closeChildWindow(this); });

    // classChosen() reads the selected key, so the tree has to be filled first. Neither call goes
    // through guard(), so a failure here leaves the constructor as an exception.
    qm::ui::openClassTree(*m_tree, qm::ClassStore(qm::session::Conn()).all());
    classChosen();
    qm::ui::addRefreshKey(this, [this] { qm::ui::guard(this, [this] { refresh(); }); });
    qm::ui::setUpChildWindow(this, 18000, 9000, nullptr, m_close);
}

FrmStats::~FrmStats() = default;

// Names the node and term on show, for the histogram's heading and for the printed and PDF output.
// With no term selected the text would end in a space, which trimmed() removes.
QString FrmStats::title() const
{
    const QString node = m_tree->nodeText(m_tree->selectedKey());
    const int at = m_term->selectedIndex();
    const QString term = at >= 0 && at < m_terms.size() ? m_terms.at(at).text() : QString();
    return QStringLiteral("测评统计 %1 %2").arg(node, term).trimmed();
}

void FrmStats::refresh()
{
    // The node, the term and the student that were chosen stay chosen where they
    // still exist; the charts are drawn from the rows as stored now.
    const QString term = m_term->currentText();
    // Saved before the reload because classChosen() refills both lists. The term is kept as text
    // and the student as a key, since their positions may change.
    const QString student = m_students->count() > 0 ? m_students->key(m_students->currentIndex()) : QString();
    qm::ui::reloadClassTree(*m_tree, qm::ClassStore(qm::session::Conn()).all());
    classChosen();
    // Position 0 needs no step, as classChosen() has already selected and drawn the first term. A
    // term found at 2 is selected, which reloads the students before the lookup below.
    if (const int at = m_term->findText(term); at > 0)
        m_term->setSelectedIndex(at); // runs the term's step
    // Looked up only now, in the list of the restored term. The first row is skipped because its
    // history is already drawn.
    if (const int at = student.isEmpty() ? -1 : m_students->indexOfKey(student); at > 0) {
        m_students->setHighlighted(at, true);
        studentChosen();
    }
}

void FrmStats::classChosen()
{
    m_terms = qm::stats::ScoreStats(qm::session::Conn()).terms(qm::classIdOf(m_tree->selectedKey()));
    // Signals stay blocked while the list is refilled, so termChosen() runs once, through the
    // direct call at the end, and not for passing states in between.
    const QSignalBlocker quiet(m_term);
    m_term->clear();
    for (const qm::stats::Term& t : m_terms)
        m_term->addItem(t.text());
    m_term->setSelectedIndex(m_terms.isEmpty() ? -1 : 0); // the newest term
    termChosen();
}

void FrmStats::termChosen()
{
    const int at = m_term->selectedIndex();
    // Without a valid selection m_stats becomes an empty TermStats, so figures of the previous
    // node do not stay on show.
    m_stats =
        at >= 0 && at < m_terms.size()
            ? qm::stats::ScoreStats(qm::session::Conn()).termStats(qm::classIdOf(m_tree->selectedKey()), m_terms.at(at))
            : qm::stats::TermStats();
    // Each row is keyed by the student id, which studentChosen() gets back through entryIdOf();
    // the student number is only the visible text.
    QList<qm::ui::ListEntry> entries;
    for (const qm::stats::StudentTotal& s : m_stats.students)
        entries.append({qm::entryKeyOf(s.stuId), s.stuNo, {s.stuName, number(s.total), QString::number(s.rank)}});
    m_students->clearEntries();
    m_students->addEntries(entries);
    showHistogram();
    // The first student's line until another is chosen.
    if (m_students->count() > 0)
        studentChosen();
    else
        showHistory(QString(), {});
}

void FrmStats::showHistogram()
{
    if (m_stats.isEmpty()) {
        m_summary->setText(QString());
        // Terms can exist while the totals are empty, because ScoreStats::terms() also lists terms
        // whose records have no total, and termStats() leaves such records out.
        m_histogramEmpty->setText(m_terms.isEmpty() ? QStringLiteral("所选班级没有测评记录")
                                                    : QStringLiteral("所选学期没有测评记录"));
        m_histogramPages->setCurrentWidget(m_histogramEmpty);
        return;
    }
    const qm::stats::TermStats& s = m_stats;
    m_summary->setText(
        QStringLiteral("人数 %1　平均分 %2　中位数 %3　最低分 %4　最高分 %5　低于60分 %6 人　90分及以上 %7 人")
            .arg(s.count())
            .arg(number(s.mean), number(s.median), number(s.minimum), number(s.maximum))
            .arg(s.below60)
            .arg(s.atLeast90));
    auto* set = new QBarSet(QStringLiteral("人数"));
    QStringList bands;
    int most = 0;
    // Band b starts at b * 10, so b = 3 is labelled "30-39". The last label is "90-100" because
    // summarize() puts a full 100 into band 9. `most` collects the tallest bar for the axis.
    for (int b = 0; b < 10; ++b) {
        *set << s.bands[size_t(b)];
        most = std::max(most, s.bands[size_t(b)]);
        bands << (b == 9 ? QStringLiteral("90-100") : QStringLiteral("%1-%2").arg(b * 10).arg(b * 10 + 9));
    }
    auto* series = new QBarSeries;
    series->append(set);
    series->setLabelsVisible(true);
    auto* chart = new QChart;
    chart->addSeries(series);
    chart->setTitle(QStringLiteral("总分分布（%1）").arg(title()));
    chart->legend()->hide();
    auto* x = new QBarCategoryAxis;
    x->append(bands);
    x->setTitleText(QStringLiteral("总分"));
    auto* y = new QValueAxis;
    // A few whole-number ticks, so their labels have room at any height.
    y->setRange(0, std::max(4, most));
    // If the tallest bar is 2, the range is still 0 to 4 and the five ticks land on 0, 1, 2, 3 and
    // 4; a range of 0 to 2 would put ticks at halves.
    y->setTickCount(5);
    y->applyNiceNumbers();
    y->setLabelFormat(QStringLiteral("%d"));
    y->setTitleText(QStringLiteral("人数"));
    // An axis has to belong to the chart before a series can be attached to it, so addSeries() and
    // addAxis() come before attachAxis().
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(y, Qt::AlignLeft);
    series->attachAxis(x);
    series->attachAxis(y);
    // setChart() hands the new chart to the view and releases the old one to the caller, so it is
    // deleted here. Swapping first keeps the view from holding a deleted chart.
    QChart* old = m_histogram->chart();
    m_histogram->setChart(chart);
    delete old;
    m_histogramPages->setCurrentWidget(m_histogram);
}

void FrmStats::studentChosen()
{
    const int at = m_students->currentIndex();
    if (at < 0)
        return;
    const QString stuId = qm::entryIdOf(m_students->key(at));
    showHistory(m_students->subItem(at, 1), qm::stats::ScoreStats(qm::session::Conn()).history(stuId));
}

void FrmStats::showHistory(const QString& stuName, const QList<qm::stats::TermPoint>& points)
{
    // An empty name comes from termChosen() when the student list is empty, and the message asks
    // for a choice; a name without points says that this student has no records.
    if (points.isEmpty()) {
        m_historyEmpty->setText(stuName.isEmpty() ? QStringLiteral("请选择学生")
                                                  : QStringLiteral("%1 没有测评记录").arg(stuName));
        m_historyPages->setCurrentWidget(m_historyEmpty);
        return;
    }
    auto* totals = new QLineSeries;
    totals->setName(QStringLiteral("总分"));
    auto* ranks = new QLineSeries;
    ranks->setName(QStringLiteral("名次"));
    QStringList terms;
    int worst = 1;
    // The position i is the x value in both lines and the index of the category added to `terms`,
    // so point 0 stands over the first term.
    for (int i = 0; i < points.size(); ++i) {
        totals->append(i, points.at(i).total);
        ranks->append(i, points.at(i).rank);
        worst = std::max(worst, points.at(i).rank);
        terms << points.at(i).term.text();
    }
    totals->setPointsVisible(true);
    ranks->setPointsVisible(true);
    auto* chart = new QChart;
    chart->addSeries(totals);
    chart->addSeries(ranks);
    chart->setTitle(QStringLiteral("%1 历次测评").arg(stuName));
    auto* x = new QBarCategoryAxis;
    x->append(terms);
    auto* yTotal = new QValueAxis;
    yTotal->setRange(0, 100);
    yTotal->setTickCount(5);
    yTotal->setTitleText(QStringLiteral("总分"));
    // Rank 1 at the top.
    auto* yRank = new QValueAxis;
    // Going one past the worst rank keeps its point off the edge: a worst rank of 7 gives 0 to 8
    // and a worst rank of 1 still gives 0 to 4. Reversing this axis alone is possible because the
    // totals have their own.
    yRank->setRange(0, std::max(4, worst + 1));
    yRank->setTickCount(5);
    yRank->applyNiceNumbers();
    yRank->setReverse(true);
    yRank->setLabelFormat(QStringLiteral("%d"));
    yRank->setTitleText(QStringLiteral("名次"));
    chart->addAxis(x, Qt::AlignBottom);
    chart->addAxis(yTotal, Qt::AlignLeft);
    chart->addAxis(yRank, Qt::AlignRight);
    totals->attachAxis(x);
    totals->attachAxis(yTotal);
    ranks->attachAxis(x);
    ranks->attachAxis(yRank);
    QChart* old = m_history->chart();
    m_history->setChart(chart);
    delete old;
    m_historyPages->setCurrentWidget(m_history);
}

void FrmStats::onPrint()
{
    if (m_stats.isEmpty()) {
        qm::ui::notice(this, QStringLiteral("没有可打印的统计图"));
        return;
    }
    qm::ui::guard(this, [this] { qm::reports::printWidget(this, m_chartArea, title()); });
}

void FrmStats::onSave()
{
    if (m_stats.isEmpty()) {
        qm::ui::notice(this, QStringLiteral("没有可保存的统计图"));
        return;
    }
    qm::ui::FileDialog dialog;
    dialog.setDialogTitle(QStringLiteral("保存统计图"));
    dialog.setFilter(QStringLiteral("PNG图片(*.png)|*.png|PDF文件(*.pdf)|*.pdf"));
    dialog.setDefaultExt(QStringLiteral("png"));
    if (!dialog.showSave(this))
        return;
    const QString path = dialog.fileName();
    // The suffix of the chosen name decides the format, whichever filter was picked: "a.PDF" is
    // written as PDF, a name with another suffix or none as PNG. The success message follows the
    // write inside guard(), so a write that throws skips it.
    qm::ui::guard(this, [&] {
        if (QFileInfo(path).suffix().compare(QLatin1String("pdf"), Qt::CaseInsensitive) == 0)
            qm::reports::writeWidgetPdf(path, m_chartArea, title());
        else
            qm::reports::writeWidgetPng(path, m_chartArea);
        qm::ui::information(this, QStringLiteral("保存成功！"));
    });
}
