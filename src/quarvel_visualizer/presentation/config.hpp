#pragma once

// The layout constants every window of the program shares. Sizes are in pixels; a value given
// as another constant is that constant, so the sizes that must agree cannot drift apart.

#include <QFont>
#include <QMargins>

namespace quarvel_visualizer::presentation {

// Contents margins in pixels: left, top, right, bottom, as setContentsMargins takes them.
using Margins = QMargins;

inline constexpr Margins NO_MARGINS{0, 0, 0, 0};
inline constexpr Margins COMPACT_MARGINS{5, 5, 5, 5};
inline constexpr Margins STANDARD_PADDING{10, 10, 10, 10};
inline constexpr Margins DIALOG_COMPACT_MARGINS{15, 15, 15, 15};

inline constexpr int NO_SPACING = 0;
inline constexpr int RELAXED_SPACING = 15;

// The shared dialog size the Update and About dialogs take theirs from.
inline constexpr int TYP = 460;

inline constexpr int DEFAULT_WINDOW_WIDTH = 854;
inline constexpr int DEFAULT_WINDOW_HEIGHT = 480;
inline constexpr int UPDATE_WINDOW_WIDTH = TYP;
inline constexpr int UPDATE_WINDOW_HEIGHT = 280;
inline constexpr int ABOUT_WINDOW_WIDTH = TYP;
inline constexpr int ABOUT_WINDOW_HEIGHT = TYP;
inline constexpr int OPEN_FILE_WIDTH = 600;
inline constexpr int OPEN_FILE_HEIGHT = 400;

inline constexpr int DIALOG_HEADER_FONT_SIZE = 12;
inline constexpr QFont::Weight DIALOG_HEADER_FONT_WEIGHT = QFont::Bold;

// A new font each call: the application's default font at DIALOG_HEADER_FONT_SIZE points and
// DIALOG_HEADER_FONT_WEIGHT, everything else as the default has it. Needs a QGuiApplication.
QFont get_dialog_header_font();

}  // namespace quarvel_visualizer::presentation
