#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace qm {

// Takes the rows of a query as a reader hands them over value by value in their
// own types: the field names once, then each row's values (a column's values come
// in the order of the rows; the columns of one row in any order), then the end of
// the row. The direct readers of both backends fill a result set through it.
class RowSink
{
public:
    virtual ~RowSink() = default;
    virtual void fields(const QStringList& names) = 0;
    virtual void null(int column) = 0;
    // A whole number with the type the driver would give it (QMetaType::Int, LongLong...).
    virtual void integer(int column, qint64 value, int metaType) = 0;
    virtual void real(int column, double value) = 0;
    // A text in UTF-8.
    virtual void utf8(int column, const char* bytes, qsizetype size) = 0;
    virtual void bytes(int column, QByteArray value) = 0;
    virtual void variant(int column, const QVariant& value) = 0;
    virtual void endRow() = 0;
};

} // namespace qm
