// PNG files (ISO/IEC 15948) of square pictures.
#pragma once

#include <optional>
#include <string>

#include "icon/square_picture.h"

// Returns the picture as a PNG file: 8-bit RGBA in the sRGB colour space,
// every row unfiltered, all of it in one IDAT chunk, nothing else that could
// change from one build to the next. Nothing where the pixels could not be
// compressed (ZlibStream).
std::optional<std::string> PngFile(const SquarePicture& picture);
