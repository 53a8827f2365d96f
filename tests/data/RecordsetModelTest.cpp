// The grid model over a result set: consistent for Qt's model checker while rows
// are added, changed and removed, and null values shown as empty text.

#include "data/RecordsetModel.h"
#include "data/Recordset.h"
#include "support/TestDb.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>

using qm::GridColumn;
using qm::LockMode;
using qm::Recordset;
using qm::RecordsetModel;
using qmtest::Db;

namespace {

// Collects what the model checker reports while it is installed.
class ModelCheckerLog final
{
public:
    // The list outlives each log, so it is emptied here; otherwise reports from an earlier test,
    // or from the other backend's run, would count against this one.
    ModelCheckerLog()
    {
        s_messages.clear();
        // The handler that was in place is kept for the destructor to put back. Meanwhile handle
        // passes nothing on to it, so other Qt messages stay silent while a log lives.
        m_previous = qInstallMessageHandler(&ModelCheckerLog::handle);
    }
    ~ModelCheckerLog() { qInstallMessageHandler(m_previous); }
    const QStringList& messages() const { return s_messages; }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type != QtDebugMsg && qstrcmp(context.category, "qt.modeltest") == 0)
            s_messages << text;
    }

    // Static because Qt takes a plain function as handler, with no object to go with it; two logs
    // alive at once would share this one list.
    static inline QStringList s_messages;
    QtMessageHandler m_previous = nullptr;
};

class RecordsetModelTest : public qmtest::PreparedDatabaseTest
{
protected:
    QStringList column(const RecordsetModel& model, int col)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row) {
            const QVariant v = model.data(model.index(row, col));
            // A null and an empty text look alike after toString, so the type is checked first: a
            // null must come out as a QString, not as an invalid variant.
            EXPECT_EQ(v.typeId(), QMetaType::QString) << "row " << row;
            out << v.toString();
        }
        return out;
    }
};

TEST_P(RecordsetModelTest, FollowsTheRecordset)
{
    for (const auto& [no, name] : {std::pair{"u1", "张三"}, std::pair{"u2", ""}, std::pair{"u3", "王五"}})
        qmtest::execute(settings(), QStringLiteral("INSERT INTO Users (UserNo, UserName) VALUES (?, ?)"),
                        {QString::fromUtf8(no), QString::fromUtf8(name)});
    qmtest::execute(settings(), QStringLiteral("UPDATE Users SET UserName = NULL WHERE UserNo = 'u3'"));

    // Declared first, so that it is listening when the tester is set up below and is destroyed
    // only after the tester and the model.
    const ModelCheckerLog log;
    Recordset rs;
    RecordsetModel model(
        {{"用户名", "UserNo", 1440, {}},
         {"姓名", "username", 2000, {}},
         {"密码长度", "UserPwd", 1000, [](const QVariant& v) { return QString::number(v.toString().size()); }},
         {"不存在", "NoSuchField", 1000, {}}});
    model.setRecordset(&rs);
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Warning);
    EXPECT_EQ(model.rowCount(), 0);

    rs.open(conn(), QStringLiteral("SELECT * FROM Users ORDER BY UserNo"), {}, LockMode::Optimistic);
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.columnCount(), 4);
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("姓名"));
    EXPECT_EQ(column(model, 0), (QStringList{"u1", "u2", "u3"}));
    EXPECT_EQ(column(model, 1), (QStringList{"张三", "", ""})) << "empty text and null both show empty";
    // No row has a password yet. Had the formatter been called for a null, it would have shown the
    // length of the missing text, "0", instead of nothing.
    EXPECT_EQ(column(model, 2), (QStringList{"", "", ""})) << "null is never formatted";
    EXPECT_EQ(column(model, 3), (QStringList{"", "", ""}));

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

    rs.addNew(); // appended at the end
    rs.setValue("UserNo", QStringLiteral("u4"));
    rs.setValue("UserPwd", QStringLiteral("abc"));
    rs.update();
    // One insertion for the whole sequence: filling in and writing the pending row must not
    // announce it a second time.
    EXPECT_EQ(inserted.size(), 1);
    EXPECT_EQ(column(model, 0), (QStringList{"u1", "u2", "u3", "u4"}));
    EXPECT_EQ(column(model, 2), (QStringList{"", "", "", "3"}));

    rs.addNew();
    rs.cancelUpdate(); // the pending row goes again
    EXPECT_EQ(removed.size(), 1);
    EXPECT_EQ(model.rowCount(), 4);

    rs.setCurrentRow(1);
    rs.setValue("UserName", QStringLiteral("李四"));
    rs.update();
    EXPECT_GE(changed.size(), 1);
    EXPECT_EQ(column(model, 1), (QStringList{"张三", "李四", "", ""}));

    // Of u1 to u4, removing row 0 leaves u2, u3 and u4; moveLast then stands on u4, which goes
    // too.
    rs.setCurrentRow(0);
    rs.deleteCurrent(); // a row in the middle of others
    rs.moveLast();
    rs.deleteCurrent(); // the last row
    EXPECT_EQ(column(model, 0), (QStringList{"u2", "u3"}));

    rs.open(conn(), QStringLiteral("SELECT * FROM Users WHERE 1=0"), {}, LockMode::Optimistic);
    EXPECT_EQ(model.rowCount(), 0);
    rs.close();
    EXPECT_EQ(model.rowCount(), 0);

    EXPECT_TRUE(log.messages().isEmpty()) << log.messages().join('\n').toStdString();
    // Three rows put in, u4 added, u1 and u4 deleted: two remain, so the edits reached the table
    // as well as the model.
    EXPECT_EQ(qmtest::scalar(settings(), QStringLiteral("SELECT COUNT(*) FROM Users")).toInt(), 2);
}

TEST_P(RecordsetModelTest, ForgetsADestroyedRecordset)
{
    RecordsetModel model({{"用户名", "UserNo", 1440, {}}});
    {
        // The set has a block of its own so that it is destroyed before the model, which must then
        // drop its pointer instead of reading through it.
        Recordset rs;
        rs.open(conn(), QStringLiteral("SELECT * FROM Users"));
        model.setRecordset(&rs);
    }
    EXPECT_EQ(model.recordset(), nullptr);
    EXPECT_EQ(model.rowCount(), 0);
}

INSTANTIATE_TEST_SUITE_P(Backends, RecordsetModelTest, testing::Values(Db::SQLite, Db::PostgreSQL), qmtest::dbName);

} // namespace
