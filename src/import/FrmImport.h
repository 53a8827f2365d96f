#pragma once

#include "controls/FileDialog.h"
#include "import/CsvReader.h"
#include "import/StudentCheck.h"

#include <QWidget>

#include <memory>

namespace Ui {
class FrmImport;
}

namespace qm::importing {
class PreviewModel;
class SourceFile;
} // namespace qm::importing

// 导入学生: students from a workbook or a CSV file. The file is read and every
// row checked at once (the preview shows each row's status and problems); 导入
// writes the rows without errors in one transaction, all or none; the faulty rows
// can be saved as a workbook to fix, and an empty template written.
class FrmImport final : public QWidget
{
    Q_OBJECT

public:
    // Loads the class tree; raises qm::Error when the database cannot be read.
    explicit FrmImport(QWidget* parent = nullptr);
    ~FrmImport() override;

    // Rows beyond which the write shows its progress (and can be cancelled).
    static constexpr int kProgressRows = 2000;

    // The file the preview shows (for tests and the file button alike).
    void openFile(const QString& path);
    const qm::importing::Preview* preview() const { return m_preview.get(); }

private:
    void onBrowse();
    void onImport();
    void onSaveErrors();
    void onTemplate();
    // Reads the chosen sheet (or the CSV text in the chosen encoding) and checks it.
    void readSource();
    // Checks the rows read against the database and the class chosen in the tree.
    void checkSource();
    void clearPreview(const QString& summary);
    void updateButtons();
    // Hides the rows without errors while 只显示有错误的行 is ticked.
    void showFaultyOnly();
    qm::importing::TextEncoding chosenEncoding() const;

    std::unique_ptr<Ui::FrmImport> m_ui;
    std::unique_ptr<qm::importing::PreviewModel> m_model;
    std::unique_ptr<qm::importing::SourceFile> m_source;
    std::unique_ptr<qm::importing::SourceTable> m_table;
    std::unique_ptr<qm::importing::Preview> m_preview;
    QString m_encodingNote;
    QString m_encodingOffer; // the other encoding, when the one used left bytes undecoded
    bool m_written = false;
    bool m_filling = false; // the drop-downs are being filled by the program
    qm::ui::FileDialog m_openDialog;
    qm::ui::FileDialog m_saveDialog;
};
