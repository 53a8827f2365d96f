#pragma once

#include <QString>

namespace qm::log {

enum class Level
{
    Info,
    Warning,
    Error
};

// Appends one line to the log file: QUILLMERE_LOG when set, otherwise
// quillmere.log in the user's application data folder. Never holds secrets.
void write(Level level, const QString& text);

// Where the log goes (for the README and the about text).
QString filePath();

} // namespace qm::log
