#pragma once

#include <array>
#include <cstddef>

namespace qm::records {

// What sets one kind of student record apart from the others: its windows, its
// table and columns, and the captions it shows them under. Everything else about
// the three kinds is the same and lives once, in RecordStore, FrmRecord and
// FrmRecordUpdate.
struct RecordKind
{
    struct Column
    {
        const char* caption;
        const char* field;
        int widthTwips;
    };
    struct TextBox
    {
        const char* name; // object name of the editor's box
        bool multiLine;
    };

    const char* window;     // the browser's object name
    const char* caption;    // the browser's title
    const char* recordName; // what one record is called on a printed form
    const char* table;      // the record table
    const char* resultSet;  // the browser's result set, by object name
    // The grid's columns: the student's name, the date, the two texts. Their captions
    // are the editor's labels as well.
    std::array<Column, 4> grid;
    const char* editor;        // the editor's object name
    const char* editorCaption; // the editor's title
    int editorWidthTwips;
    int editorHeightTwips;
    std::array<TextBox, 2> textBoxes;

    const char* dateColumn() const { return grid[1].field; }
    const char* textColumn(int i) const { return grid[std::size_t(2) + std::size_t(i)].field; }
};

extern const RecordKind kPrizeKind;
extern const RecordKind kPunishKind;
extern const RecordKind kGradeKind;

} // namespace qm::records
