// Windows icon files (.ico): one picture at several sizes.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "icon/square_picture.h"

// The sizes Windows shows a program's icon at, at 100% scale: in lists, title
// bars and the taskbar (16, 24, 32), as the desktop's and Explorer's icons
// (48), and as Explorer's large ones, which it scales down from 256.
inline constexpr std::array<int, 5> kWindowsIconSizes = {16, 24, 32, 48, 256};

// Returns an .ico file holding the pictures (each 1 to 256 pixels across), in
// that order: those under 256 as 32-bit bitmaps with an alpha channel and an
// all-opaque mask, one of 256 as a PNG file, as Windows keeps its own icons
// since Vista. Nothing where a PNG could not be made.
std::optional<std::string> IcoFile(const std::vector<SquarePicture>& pictures);
