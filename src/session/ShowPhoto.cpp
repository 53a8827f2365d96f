#include "ShowPhoto.h"

#include "BinaryTransfer.h"
#include "Error.h"
#include "PhotoBox.h"
#include "Recordset.h"

namespace Const {

void ShowPhoto(qm::ui::PhotoBox* box, qm::Recordset& rs)
{
    const QString column = QStringLiteral("Photo");
    box->clear();
    if (rs.actualSize(column) < 1)
        return;
    // Decoded from memory: no copy of the photo is ever written to disk, so none
    // can be left behind when the process is killed.
    if (!box->loadData(ColumnToBytes(rs, column)))
        throw qm::Error(qm::ErrorCode::PictureLoadFailed, QStringLiteral("stored photo is not a picture"));
}

} // namespace Const
