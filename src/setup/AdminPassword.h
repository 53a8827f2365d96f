#pragma once

#include <QString>

namespace qm::setup {

// The login box takes at most 20 characters, so a longer password could never be typed.
inline constexpr int kMaxPasswordLength = 20;
inline constexpr int kGeneratedPasswordLength = 16;

// Letters and digits that cannot be mistaken for one another (no 0/O/o, 1/l/I/i).
QString generatedPasswordAlphabet();

// kGeneratedPasswordLength characters drawn uniformly from the alphabet with libsodium.
QString generatePassword();

// The first line of a file without its line end (and without a leading byte order
// mark). Raises Failure when the file cannot be read or the line is not UTF-8.
QString readPasswordFile(const QString& path);

bool standardInputIsTerminal();

// Asks on the terminal twice without echo; raises Failure when the entries differ
// or input ends.
QString promptPassword();

// Why a password cannot be used (empty, too long, holds control characters), or
// empty text when it is acceptable.
QString passwordProblem(const QString& password);

} // namespace qm::setup
