// Filling, resetting and closing a large grid with the accessibility bridge on, as
// a screen reader runs it. Run with QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 (under an X
// server and a session bus for the real AT-SPI bridge; on any platform the program
// also switches accessibility on itself). Rows: QM_GRID_ROWS or 10 000 and 100 000.
// Prints the time of each step; a screen reader's reading is stood in for by asking
// for the accessible interface of every cell of the first rows.
#include "controls/RecordGrid.h"

#include <QAbstractTableModel>
#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>

#include <cstdio>
#include <memory>

namespace {

constexpr int kColumns = 12;
const int kReadRows = qEnvironmentVariableIsSet("QM_GRID_READ") ? qEnvironmentVariableIntValue("QM_GRID_READ") : 2000;

class WideModel final : public QAbstractTableModel
{
public:
    explicit WideModel(int rows) : m_rows(rows) {}
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : m_rows; }
    int columnCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : kColumns; }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (role != Qt::DisplayRole)
            return {};
        return QStringLiteral("行%1列%2").arg(index.row()).arg(index.column());
    }
    void refill(int rows)
    {
        beginResetModel();
        m_rows = rows;
        endResetModel();
    }

private:
    int m_rows;
};

double ms(QElapsedTimer& t)
{
    const double v = double(t.nsecsElapsed()) / 1e6;
    t.restart();
    return v;
}

void readCells(QAbstractItemView& view, int rows)
{
    QAccessibleInterface* table = QAccessible::queryAccessibleInterface(&view);
    if (!table || !table->tableInterface())
        return;
    QAccessibleTableInterface* cells = table->tableInterface();
    for (int r = 0; r < rows && r < cells->rowCount(); ++r)
        for (int c = 0; c < cells->columnCount(); ++c)
            if (QAccessibleInterface* cell = cells->cellAt(r, c))
                (void)cell->text(QAccessible::Name);
}

// With QM_GRID_WAIT naming a file, a reader outside the program (a screen reader,
// or bench/a11y_reader.py) reads cells over the accessibility bus first; the grid
// waits until that file exists.
void waitForReader()
{
    const QString flag = qEnvironmentVariable("QM_GRID_WAIT");
    if (flag.isEmpty())
        return;
    QElapsedTimer wait;
    wait.start();
    while (!QFile::exists(flag) && wait.elapsed() < 600000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    QFile::remove(flag);
}

void run(int rows)
{
    QElapsedTimer t;
    t.start();
    auto view = std::make_unique<qm::ui::RecordGrid>();
    auto model = std::make_unique<WideModel>(rows);
    view->setModel(model.get());
    view->resize(900, 600);
    view->show();
    QApplication::processEvents();
    const double fill = ms(t);
    readCells(*view, kReadRows);
    const double read = ms(t);
    model->refill(rows);
    QApplication::processEvents();
    const double reset = ms(t);
    readCells(*view, kReadRows);
    ms(t);
    // Closing as the windows do: the grid goes first, its model after it.
    view.reset();
    QApplication::processEvents();
    const double close = ms(t);
    // Closing with the model going first (the grid resets itself while it still
    // stands), then the grid: the order of a window whose model is a member.
    auto doomed = std::make_unique<WideModel>(rows);
    auto third = std::make_unique<qm::ui::RecordGrid>();
    third->setModel(doomed.get());
    third->resize(900, 600);
    third->show();
    QApplication::processEvents();
    waitForReader();
    readCells(*third, kReadRows);
    ms(t);
    doomed.reset();
    QApplication::processEvents();
    third.reset();
    QApplication::processEvents();
    const double modelFirst = ms(t);
    // Closing by detaching the model first (a reset), then the grid.
    auto other = std::make_unique<qm::ui::RecordGrid>();
    other->setModel(model.get());
    other->resize(900, 600);
    other->show();
    QApplication::processEvents();
    readCells(*other, kReadRows);
    ms(t);
    other->setModel(nullptr);
    other.reset();
    QApplication::processEvents();
    const double detach = ms(t);
    std::printf("%7d rows, %d cells read: fill %8.1f ms  read %8.1f ms  reset %8.1f ms  close %8.1f ms  "
                "model first %8.1f ms  detach and close %8.1f ms\n",
                rows, kReadRows * kColumns, fill, read, reset, close, modelFirst, detach);
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The AT-SPI bridge switches itself on once it reaches the accessibility bus.
    QElapsedTimer wait;
    wait.start();
    while (!QAccessible::isActive() && wait.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 50);
    std::printf("accessibility %s (%s)\n", QAccessible::isActive() ? "on" : "off", qPrintable(app.platformName()));
    if (qEnvironmentVariableIsSet("QM_GRID_ROWS")) {
        run(qEnvironmentVariableIntValue("QM_GRID_ROWS"));
    } else {
        run(10000);
        run(100000);
    }
    return 0;
}
