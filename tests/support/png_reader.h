// Reading back the PNG files the build writes, with zlib's own inflater and
// CRC: for the tests of the icons.
#pragma once

#include <string>
#include <vector>

#include "icon/square_picture.h"

struct PngContents {
  // "" when the file was read; else what is wrong with it.
  std::string error;
  int width = 0;
  int height = 0;
  std::vector<Rgba> pixels;         // row by row from the top
  std::vector<std::string> chunks;  // their types, in the file's order
};

// Reads a PNG file of 8-bit RGBA pixels, not interlaced (what PngFile
// writes), with rows of any filter type. Every chunk's CRC is checked; any
// other kind of PNG is an error.
PngContents ReadPng(const std::string& bytes);

// The file's bytes; "" when it cannot be read.
std::string FileBytes(const std::string& path);
