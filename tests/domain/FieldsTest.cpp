// The column names of a column table.

#include "domain/Fields.h"
#include "domain/ScoreFields.h"
#include "domain/StudentFields.h"

#include <gtest/gtest.h>

#include <QStringList>

namespace {

// Checks that columnsOf lists a field table's names in table order, and that an empty table gives
// an empty list.
TEST(FieldsTest, ColumnsOfATableAreItsNamesInItsOrder)
{
    EXPECT_EQ(qm::columnsOf(qm::kScoreFields).join(u' '),
              QStringLiteral("SDate SMoral SMoralPer SMind SMindPer SGmy SGmyPer STotal SOrder SMemo"));
    // Only the size and first name are pinned here.
    const QStringList row = qm::columnsOf(qm::kStudentRowFields);
    EXPECT_EQ(row.size(), 16);
    EXPECT_EQ(row.first(), QStringLiteral("StuNo"));
    EXPECT_TRUE(qm::columnsOf({}).isEmpty());
}

} // namespace
