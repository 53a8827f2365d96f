#pragma once

namespace qm {
class Recordset;
}
namespace qm::ui {
class PhotoBox;
}

namespace Const {

// Shows the photo of the current row of `rs` (a row that includes the column
// Photo) in `box`, or empties the box when the row has no photo. The bytes pass
// through ColumnToFile into a temporary file of this process's own, created in
// the system's temporary folder and removed after loading.
//
// Raises qm::Error, with the box left empty: FileOpenFailed/FileWriteFailed when
// the temporary file cannot be made or written, PictureLoadFailed when the stored
// bytes are not a picture.
void ShowPhoto(qm::ui::PhotoBox* box, qm::Recordset& rs);

} // namespace Const
