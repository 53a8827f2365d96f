// Rows written by COPY on PostgreSQL: every text comes back exactly as it went in
// (the characters COPY's text form escapes, quotes, emoji, empty text told apart
// from null), in a text and a citext column, across many pieces of data; a copy the
// server refuses or the program leaves unfinished leaves nothing in the transaction.
// What was stored is read through a connection of its own.

#include "data/Error.h"
#include "data/PgDirect.h"
#include "data/Transaction.h"
#include "support/TestDb.h"

#include <optional>

using qm::ErrorCode;
using qmtest::Db;

namespace {

class CopyInTest : public qmtest::PreparedDatabaseTest
{
protected:
    void SetUp() override
    {
        PreparedDatabaseTest::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        conn().execute(QStringLiteral("CREATE TABLE copied (n INTEGER PRIMARY KEY, t TEXT, c CITEXT)"));
    }

    static QStringList columns() { return {QStringLiteral("n"), QStringLiteral("t"), QStringLiteral("c")}; }

    // One row: its number, then the same text (or null) in both text columns.
    static void addRow(qm::pg::CopyIn& copy, int n, const std::optional<QString>& text)
    {
        copy.add(QString::number(n));
        for (int i = 0; i < 2; ++i) {
            if (text)
                copy.add(*text);
            else
                copy.addNull();
        }
        copy.endRow();
    }

    qint64 stored() { return qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM copied")).toLongLong(); }
};

TEST_P(CopyInTest, TextsComeBackExactly)
{
    const struct
    {
        const char* what;
        std::optional<QString> text;
    } cases[] = {
        {"plain", QStringLiteral("张三")},
        {"empty text", QStringLiteral("")},
        {"null", std::nullopt},
        {"tabs", QStringLiteral("a\tb\t\t")},
        {"newline", QStringLiteral("line 1\nline 2\n")},
        {"carriage return and CRLF", QStringLiteral("a\rb\r\nc")},
        {"backslashes", QStringLiteral("C:\\dir\\\\x\\")},
        {"the end-of-data marker", QStringLiteral("\\.")},
        {"the null marker as text", QStringLiteral("\\N")},
        {"escape-like text", QStringLiteral("\\t\\n\\x41\\101")},
        {"quotes", QStringLiteral("It's \"quoted\" ''")},
        {"emoji", QStringLiteral("学生 😀👩‍🎓 end")},
        {"other control characters", QStringLiteral("\x01\x02\x1f\x7f")},
        {"spaces only", QStringLiteral("   ")},
        {"4 000 characters", QString(4000, QChar(u'汉'))},
    };
    {
        qm::Transaction transaction(conn());
        qm::pg::CopyIn copy(conn(), QStringLiteral("copied"), columns());
        int n = 0;
        for (const auto& c : cases)
            addRow(copy, n++, c.text);
        EXPECT_EQ(copy.finish(), qint64(std::size(cases)));
        transaction.commit();
    }
    const QList<QVariantList> rows = qmtest::rows(settings(), QStringLiteral("SELECT n, t, c FROM copied ORDER BY n"));
    ASSERT_EQ(rows.size(), qsizetype(std::size(cases)));
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QVariantList& row = rows.at(n);
        EXPECT_EQ(row.at(0).toInt(), n);
        for (int i = 1; i <= 2; ++i) {
            EXPECT_EQ(row.at(i).isNull(), !c.text.has_value());
            if (c.text) {
                EXPECT_EQ(row.at(i).toString(), *c.text);
            }
        }
        ++n;
    }
}

TEST_P(CopyInTest, ManyRowsGoInPieces)
{
    // About 2 MiB of data: several pieces sent while rows are still added.
    constexpr int kRows = 20000;
    {
        qm::Transaction transaction(conn());
        qm::pg::CopyIn copy(conn(), QStringLiteral("copied"), columns());
        for (int n = 0; n < kRows; ++n)
            addRow(copy, n, QStringLiteral("第%1行\t\\ %2").arg(n).arg(QString(40, QChar(u'x'))));
        EXPECT_EQ(copy.finish(), kRows);
        transaction.commit();
    }
    EXPECT_EQ(stored(), kRows);
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT t FROM copied WHERE n = 12345")).toString(),
              QStringLiteral("第12345行\t\\ ") + QString(40, QChar(u'x')));
}

TEST_P(CopyInTest, ACopyThatFailsLeavesNothing)
{
    enum class End
    {
        Refused,       // the server refuses a row at the unique index
        NotText,       // text the server cannot hold
        NotANumber,    // a value the column's type cannot read
        LeftUnfinished // the program stops before finish()
    };
    const struct
    {
        const char* what;
        End end;
    } cases[] = {
        {"a repeated key", End::Refused},
        {"U+0000 in a text", End::NotText},
        {"a number column given a word", End::NotANumber},
        {"left unfinished", End::LeftUnfinished},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        try {
            qm::Transaction transaction(conn());
            qm::pg::CopyIn copy(conn(), QStringLiteral("copied"), columns());
            for (int n = 0; n < 100; ++n)
                addRow(copy, n, QStringLiteral("row"));
            switch (c.end) {
            case End::Refused:
                addRow(copy, 7, QStringLiteral("again"));
                break;
            case End::NotText:
                addRow(copy, 100, QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b"));
                break;
            case End::NotANumber:
                copy.add(QStringLiteral("seven"));
                copy.add(QStringLiteral("t"));
                copy.add(QStringLiteral("c"));
                copy.endRow();
                break;
            case End::LeftUnfinished:
                throw qm::Cancelled();
            }
            EXPECT_QM_ERROR(copy.finish(),
                            c.end == End::Refused ? ErrorCode::UniqueViolation : ErrorCode::StatementFailed);
        } catch (const qm::Cancelled&) {
            EXPECT_EQ(c.end, End::LeftUnfinished);
        }
        EXPECT_FALSE(conn().inTransaction());
        EXPECT_EQ(stored(), 0);
        // The connection goes on: the next statement runs.
        EXPECT_EQ(conn().execute(QStringLiteral("INSERT INTO copied (n, t) VALUES (1, 'after')")), 1);
        conn().execute(QStringLiteral("DELETE FROM copied"));
    }
}

TEST_P(CopyInTest, ATransactionCannotCommitAnUnfinishedCopy)
{
    {
        qm::Transaction transaction(conn());
        {
            qm::pg::CopyIn copy(conn(), QStringLiteral("copied"), columns());
            addRow(copy, 1, QStringLiteral("row"));
        }
        EXPECT_QM_ERROR(transaction.commit(), ErrorCode::StatementFailed);
    }
    EXPECT_FALSE(conn().inTransaction());
    EXPECT_EQ(stored(), 0);
}

// COPY is PostgreSQL's own.
INSTANTIATE_TEST_SUITE_P(Backends, CopyInTest, testing::Values(Db::PostgreSQL), qmtest::dbName);

} // namespace
