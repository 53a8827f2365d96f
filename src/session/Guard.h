#pragma once

#include <functional>
#include <optional>

class QWidget;

namespace qm {
class Error;
} // namespace qm

namespace qm::ui {

// Runs `work`. A qm::Error (or any other exception) shows the standard message of
// its number in a warning box, once, and the caller's window stays as it was; a
// transaction that `work` began on the session's connection and left open is rolled
// back, one its caller began stays the caller's. Returns true when `work` completed.
bool guard(QWidget* parent, const std::function<void()>& work);

// The same for work that yields a value: the value, or none after a failure.
template <typename Work> auto guarded(QWidget* parent, Work&& work) -> std::optional<decltype(work())>
{
    std::optional<decltype(work())> result;
    guard(parent, [&] { result = work(); });
    return result;
}

// Shows the standard message of an error (warning box).
void showError(QWidget* parent, const qm::Error& error);

} // namespace qm::ui
