#include "session/ShowPhoto.h"
#include "session/Guard.h"

#include "controls/PhotoBox.h"
#include "data/BinaryTransfer.h"
#include "data/Error.h"
#include "data/Recordset.h"

namespace qm::ui {

void ShowPhoto(qm::ui::PhotoBox* box, qm::Recordset& rs)
{
    const QString column = QStringLiteral("Photo");
    box->clear();
    if (rs.actualSize(column) < 1)
        return;
    // Decoded from memory: no copy of the photo is ever written to disk, so none
    // can be left behind when the process is killed.
    if (!box->loadData(qm::ColumnToBytes(rs, column)))
        throw qm::Error(qm::ErrorCode::PictureLoadFailed, QStringLiteral("stored photo is not a picture"));
}

} // namespace qm::ui

namespace qm::ui {

void ShowPhoto(qm::ui::PhotoBox* box, const QByteArray& photo)
{
    box->clear();
    if (photo.isEmpty())
        return;
    // Decoded from memory, as above.
    if (!box->loadData(photo))
        throw qm::Error(qm::ErrorCode::PictureLoadFailed, QStringLiteral("stored photo is not a picture"));
}

} // namespace qm::ui
