#include "ShowPhoto.h"

#include "BinaryTransfer.h"
#include "Error.h"
#include "PhotoBox.h"
#include "Recordset.h"

#include <QDir>
#include <QTemporaryFile>

namespace Const {

void ShowPhoto(qm::ui::PhotoBox* box, qm::Recordset& rs)
{
    const QString column = QStringLiteral("Photo");
    box->clear();
    if (rs.actualSize(column) < 1)
        return;
    // A unique name created exclusively (owner-only) in the temporary folder: no
    // other user can plant a file or link under it, and nothing lands in the
    // working directory. The destructor removes it.
    QTemporaryFile temp(QDir(QDir::tempPath()).filePath(QStringLiteral("quillmere-photo-XXXXXX")));
    if (!temp.open())
        throw qm::Error(qm::ErrorCode::FileOpenFailed, temp.fileTemplate() + QStringLiteral(": ") + temp.errorString());
    temp.close(); // the name stays reserved until the object goes
    ColumnToFile(temp.fileName(), rs, column);
    if (!box->loadFile(temp.fileName()))
        throw qm::Error(qm::ErrorCode::PictureLoadFailed, QStringLiteral("stored photo is not a picture"));
}

} // namespace Const
