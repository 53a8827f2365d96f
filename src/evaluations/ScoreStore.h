#pragma once

#include "data/RowChange.h"
#include "domain/SchoolYear.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <optional>

namespace qm {

class Connection;

// Whether the two years of a term follow each other (2025, 2026): only then may an
// evaluation be added for it.
bool consecutiveYears(const SchoolTerm& term);

// The evaluations of the students, one per student and school term: the card's
// reads, the add, change and delete of one evaluation, and the ranking of a class.
// An evaluation goes by column: ID, StuID, SYear1, SYear2, STerm and the value
// columns of kScoreFields (date, scores, weights, total, rank, memo), the names
// spelt so on every backend.
class ScoreStore final
{
public:
    explicit ScoreStore(Connection& conn);

    // Every column of a stored evaluation, in the order above.
    static QStringList columns();

    // The student's evaluation for the term, or none.
    std::optional<QVariantMap> find(const SchoolTerm& term, const QString& stuId);
    // The evaluation `id`; raises qm::Error(RowNotFound) when it is gone.
    QVariantMap read(const QString& id);

    // Stores a new evaluation of the student for the term with the value columns
    // `values` holds (a column left out is stored as null), and returns it as
    // stored. The student is locked meanwhile, so that it cannot be deleted before
    // the evaluation is stored. Raises qm::Error: RowNotFound when the student is
    // gone, UniqueViolation when the student has an evaluation for the term already
    // (one stored by another user since find() was asked), UnknownField for a column
    // that is no value column; nothing is stored then.
    QVariantMap add(const SchoolTerm& term, const QString& stuId, const QVariantMap& values);
    // Changes the value columns `values` holds and returns the evaluation as stored;
    // none when another user has deleted it (nothing is written). Raises
    // UnknownField for a column that is no value column.
    std::optional<QVariantMap> change(const QString& id, const QVariantMap& values);
    // The same, provided the evaluation still holds `shown` (what the editor showed of
    // it, as read() handed it over): Changed when another user changed one of those
    // columns since, and nothing is written; the two-argument change() then writes
    // all the same.
    UnlessChanged<std::optional<QVariantMap>> change(const QString& id, const QVariantMap& values,
                                                     const QVariantMap& shown);
    // Deletes the evaluation; false when it was gone already.
    bool remove(const QString& id);

    // Ranks the term's evaluations of the students filed directly under the class
    // by total, in one transaction: higher totals first, evaluations without a total
    // after all others, equal totals by student number in the text order; 1, 2, 3 …
    // without gaps. A failure leaves every rank as it was. Returns how many were
    // ranked.
    qint64 rank(const SchoolTerm& term, const QString& classId);

    // The term's evaluations of the students filed directly under the class, by
    // student number in the text order: StuNo, StuName and the columns of
    // kScoreFields. The statement; its values are the term's years, the term and
    // the class identifier (termOfClassValues). For printing and exporting them.
    QString termOfClassSql() const;
    static QVariantList termOfClassValues(const SchoolTerm& term, const QString& classId);

private:
    Connection& m_conn;
};

} // namespace qm
