// The page's script and style, built into the program from web/assets/ so that no URL maps to
// a file.
#pragma once

#include <string_view>

/// The page's script (web/assets/app.js).
extern const std::string_view kAppScript;
/// The page's style sheet (web/assets/style.css).
extern const std::string_view kStyleSheet;
