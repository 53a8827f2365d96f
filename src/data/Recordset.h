#pragma once

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <QVariantMap>

#include <memory>
#include <vector>

namespace qm {

class Connection;

// How a result set may change its rows:
// ReadOnly         reading and counting only;
// Optimistic       row writes reach the base table at once;
// BatchOptimistic  row writes change the local copy only (never sent back).
enum class LockMode
{
    ReadOnly,
    Optimistic,
    BatchOptimistic
};

// A static client-side copy of a query's rows. The row count is exact as soon as
// the set is open; fields are found by name without regard to letter case and a
// null value is told apart from empty text. In the updatable modes the first
// table named after FROM is the base table and its key column (schema) must be
// among the selected columns.
class Recordset final : public QObject
{
    Q_OBJECT

public:
    explicit Recordset(QObject* parent = nullptr);
    ~Recordset() override;

    void open(Connection& conn, const QString& sql, const QVariantList& params = {},
              LockMode mode = LockMode::ReadOnly);
    void close();
    // Reads the rows of another statement with the same columns and adds them after
    // the last row, the current row staying where it is (for sets read in pages);
    // returns how many were added.
    int appendRows(const QString& sql, const QVariantList& params = {});
    bool isOpen() const { return m_open; }
    LockMode lockMode() const { return m_mode; }

    int recordCount() const { return int(m_state.size()); }
    int fieldCount() const { return int(m_fields.size()); }
    QString fieldName(int index) const { return m_fields.at(index); }
    // -1 when there is no field of that name.
    int fieldIndex(const QString& name) const;

    // An empty set is at both ends at once.
    bool eof() const { return m_pos >= recordCount() || recordCount() == 0; }
    bool bof() const { return m_pos < 0 || recordCount() == 0; }
    void moveFirst();
    void moveNext();
    void movePrevious();
    void moveLast();
    // The current row, 0-based; recordCount() when past the end.
    int currentRow() const { return m_pos; }
    void setCurrentRow(int row);

    // Values of the current row.
    QVariant value(const QString& field) const;
    QString text(const QString& field) const; // null reads as empty text
    bool isNull(const QString& field) const { return value(field).isNull(); }
    void setValue(const QString& field, const QVariant& value);
    void setNull(const QString& field) { setValue(field, QVariant()); }

    // Values of any row (for views).
    QVariant valueAt(int row, int column) const;
    // The same as text, without a variant: null reads as empty text, a number as
    // its text.
    QString textAt(int row, int column) const;

    // Appends an empty row and makes it current; update() stores it.
    void addNew();
    // Writes the current row's changes (and a new row) back; in batch mode only
    // the local copy is marked clean.
    void update();
    // Drops the pending changes of the current row (a pending new row is removed).
    void cancelUpdate();
    bool editPending() const;
    // Removes the current row (and, in optimistic mode, its table row at once).
    void deleteCurrent();

    // Binary fields: actual size, chunked read from where the last read stopped
    // (reset when the row or field changes), chunked append.
    qint64 actualSize(const QString& field) const;
    QByteArray getChunk(const QString& field, int size);
    void appendChunk(const QString& field, const QByteArray& chunk);

signals:
    // Each change of the rows is announced before it is made (the "about" signals)
    // and reported after, so that an item model can bracket it as Qt requires.
    void aboutToReset();
    void reset();
    void rowAboutToBeInserted(int row);
    void rowInserted(int row);
    void rowAboutToBeRemoved(int row);
    void rowRemoved(int row);
    void rowChanged(int row);
    // Rows first..last are being added at the end (appendRows).
    void rowsAboutToBeAppended(int first, int last);
    void rowsAppended();
    void currentRowChanged(int row);

private:
    // Edit state of one row; kept only for rows that were changed.
    struct RowState
    {
        QVariantList original; // values as last read or stored; empty until first edit
        std::vector<bool> dirty;
        bool isNew = false;
    };
    // One column of the copy in the storage its values need (texts in one buffer,
    // numbers as numbers, nulls as flags); defined with the set.
    class Column;
    class Loader;

    static void read(Connection& conn, const QString& sql, const QVariantList& params, Loader& load);
    int requireField(const QString& field) const;
    void requireCurrent() const;
    QVariant cell(int row, int column) const;
    void setCell(int row, int column, const QVariant& value);
    QVariantList rowValues(int row) const;
    RowState& stateOf(int row);
    const RowState* stateAt(int row) const { return m_state[size_t(row)].get(); }
    void beginEdit(int row);
    void eraseRow(int row);
    void requireUpdatable() const;
    void requireOpen() const;
    void storeRow(int row);
    void setPosition(int row);

    Connection* m_conn = nullptr;
    LockMode m_mode = LockMode::ReadOnly;
    bool m_open = false;
    QStringList m_fields;
    QStringList m_foldedFields;
    std::vector<Column> m_columns;
    std::vector<std::unique_ptr<RowState>> m_state; // one per row, null while the row is unchanged
    int m_pos = 0;
    QString m_table;
    int m_keyColumn = -1;
    int m_chunkField = -1;
    qint64 m_chunkOffset = 0;
};

// The current row's values by field name, and the writing of such values into it
// (a name the set lacks raises UnknownField).
QVariantMap currentValues(const Recordset& rs);
void setValues(Recordset& rs, const QVariantMap& values);

// Deletes the current row and moves on as the browsers do after a delete: to the
// row that followed it or, when it was the last, to the new last row.
void deleteAndMoveOn(Recordset& rs);

// The count idiom: runs a statement that returns one column s_count and returns it.
qint64 sCount(Connection& conn, const QString& sql, const QVariantList& params = {});

// How many rows a query returns, counted by the database without reading them.
qint64 countRows(Connection& conn, const QString& sql, const QVariantList& params = {});

// Hands the rows of a query to `sink` row by row as the database returns them
// (nothing is held beyond the row being read): what a writer of every row of a
// large query uses instead of a result set. The sink may stop the reading by
// raising; a failure is raised as qm::Error.
class RowSink;
void streamRows(Connection& conn, const QString& sql, const QVariantList& params, RowSink& sink);

} // namespace qm
