#pragma once

namespace qm::ui {

// Layout sizes of the classic forms are given in twips; 15 twips make one pixel.
constexpr int twips(int t)
{
    return (t + 7) / 15;
}

} // namespace qm::ui
