/*
 * Pairs each error number with its Chinese message and builds the exception that carries it.
 * Constructing an Error is what logs it, so a failure caught and wrapped in a new Error, as
 * Connection::openDatabase does, leaves two log lines.
 */
#include "data/Error.h"

#include "data/Log.h"

#include <QHash>

namespace qm {

namespace {

// Built on the first call and shared from then on. An ErrorCode without a row here still works,
// but shows only the generic text.
const QHash<int, QString>& catalogue()
{
    static const QHash<int, QString> texts = {
        {int(ErrorCode::ConnectionFailed), QStringLiteral("数据库连接失败")},
        {int(ErrorCode::NotConnected), QStringLiteral("数据库连接已关闭，不允许执行该操作")},
        {int(ErrorCode::StatementFailed), QStringLiteral("执行数据库命令时发生错误")},
        {int(ErrorCode::UniqueViolation), QStringLiteral("不能插入重复的值：该记录已经存在")},
        {int(ErrorCode::RowNotFound), QStringLiteral("找不到要更新的行：该记录可能已被其他用户修改或删除")},
        {int(ErrorCode::ReadOnlyRecordset), QStringLiteral("当前记录集是只读的，不能更新")},
        {int(ErrorCode::NoCurrentRow), QStringLiteral("当前记录不存在：记录集位于开头或末尾，或当前记录已被删除")},
        {int(ErrorCode::UnknownField), QStringLiteral("在记录集中找不到所需名称的字段")},
        {int(ErrorCode::RecordsetClosed), QStringLiteral("记录集已关闭，不允许执行该操作")},
        {int(ErrorCode::TransactionFailed), QStringLiteral("数据库事务处理失败")},
        {int(ErrorCode::ConstraintViolation), QStringLiteral("数据不符合数据库的约束条件")},
        {int(ErrorCode::DatabaseBusy), QStringLiteral("数据库正忙或已被锁定，请稍后再试")},
        {int(ErrorCode::MissingTables), QStringLiteral("数据库中缺少所需的数据表")},
        {int(ErrorCode::FileOpenFailed), QStringLiteral("无法打开文件")},
        {int(ErrorCode::FileReadFailed), QStringLiteral("读取文件时发生错误")},
        {int(ErrorCode::FileWriteFailed), QStringLiteral("写入文件时发生错误")},
        {int(ErrorCode::PictureLoadFailed), QStringLiteral("无效的图片：无法加载该图片文件")},
        {int(ErrorCode::WorkbookFailed), QStringLiteral("写入 Excel 工作簿时发生错误")},
        {int(ErrorCode::Unexpected), QStringLiteral("发生了意外的错误")},
    };
    return texts;
}

} // namespace

QString standardMessage(int number)
{
    const auto& texts = catalogue();
    // constFind tells a missing number from a present one; 1234, for example, falls through to the
    // text that names it.
    const auto it = texts.constFind(number);
    if (it != texts.cend())
        return it.value();
    return QStringLiteral("发生错误（错误号 %1）").arg(number);
}

// what() holds the standard message as UTF-8, never the detail.
Error::Error(ErrorCode code, const QString& detail)
    : std::runtime_error(standardMessage(int(code)).toStdString()), m_number(int(code)), m_detail(detail)
{
    // The detail is filled in last, so a "%1" inside it, say from SQL, stays as it is.
    log::write(log::Level::Error, QStringLiteral("error %1: %2").arg(m_number).arg(detail));
}

} // namespace qm
