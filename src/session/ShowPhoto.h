#pragma once

class QByteArray;

namespace qm {
class Recordset;
}
namespace qm::ui {
class PhotoBox;
}

namespace qm::ui {

// Shows the photo of the current row of `rs` (a row that includes the column
// Photo) in `box`, or empties the box when the row has no photo. The bytes are
// read through ColumnToBytes and decoded in memory; nothing is written to disk.
//
// Raises qm::Error, with the box left empty: PictureLoadFailed when the stored
// bytes are not a picture.
void ShowPhoto(qm::ui::PhotoBox* box, qm::Recordset& rs);
// The same for a photo's bytes as a store read them (empty: no photo).
void ShowPhoto(qm::ui::PhotoBox* box, const QByteArray& photo);

} // namespace qm::ui
