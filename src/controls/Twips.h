#pragma once

namespace qm::ui {

// Window and column sizes are written in twips; 15 twips make one pixel.
constexpr int twips(int t)
{
    return (t + 7) / 15;
}

} // namespace qm::ui
