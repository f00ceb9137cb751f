#pragma once

namespace texts {

// Window sizes, margins and column widths are designed in twips; the screen shows 15 twips a
// pixel. Every window, whatever its layer, converts through these two.
constexpr int TwipsPerPixel = 15;

// Twips to whole pixels, rounded down: a designed size is where a window starts, and its layout
// grows it when the controls need more.
constexpr int px(int twips)
{
    return twips / TwipsPerPixel;
}

} // namespace texts
