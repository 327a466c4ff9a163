// tesmirov_icons: draws the program's icons while it is built, the desktop's
// PNG files in the hicolor theme's layout and the Windows program's .ico.
// Usage: tesmirov_icons hicolor DIR NAME SIZE...  writes DIR/SIZExSIZE/apps/NAME.png
//        tesmirov_icons ico FILE                  writes FILE, at kWindowsIconSizes
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "icon/ico_file.h"
#include "icon/icon_picture.h"
#include "icon/png_file.h"

namespace {

constexpr char kUsage[] =
    "usage: tesmirov_icons hicolor DIR NAME SIZE...\n"
    "       tesmirov_icons ico FILE\n";

// What the build shows when an icon cannot be made; the build then stops.
int Failure(const std::string& text) {
  std::cerr << "tesmirov_icons: " << text << "\n";
  return 1;
}

bool WriteFile(const std::filesystem::path& path, const std::string& bytes) {
  std::error_code error;
  std::filesystem::create_directories(path.parent_path(), error);
  if (error) return false;
  std::ofstream file(path, std::ios::binary | std::ios::trunc);
  file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  file.close();
  return !file.fail();
}

std::optional<int> ParseSize(std::string_view text) {
  int size = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), size);
  if (error != std::errc() || end != text.data() + text.size() || size < 1 || size > kIconSide) {
    return std::nullopt;
  }
  return size;
}

int Hicolor(const std::filesystem::path& dir, const std::string& name,
            std::span<char* const> sizes) {
  const std::vector<uint8_t> raster = IconRaster();
  for (const std::string_view text : sizes) {
    const std::optional<int> size = ParseSize(text);
    if (!size) return Failure("not an icon size: " + std::string(text));
    const std::string folder = std::to_string(*size) + "x" + std::to_string(*size);
    const std::filesystem::path path = dir / folder / "apps" / (name + ".png");
    const std::optional<std::string> png = PngFile(IconPicture(raster, *size));
    if (!png) return Failure("could not compress " + path.string());
    if (!WriteFile(path, *png)) return Failure("could not write " + path.string());
  }
  return 0;
}

int Ico(const std::filesystem::path& path) {
  const std::vector<uint8_t> raster = IconRaster();
  std::vector<SquarePicture> pictures;
  for (const int size : kWindowsIconSizes) pictures.push_back(IconPicture(raster, size));
  const std::optional<std::string> ico = IcoFile(pictures);
  if (!ico) return Failure("could not compress " + path.string());
  if (!WriteFile(path, *ico)) return Failure("could not write " + path.string());
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  const std::span<char* const> arguments(argv, static_cast<size_t>(argc));
  const std::string mode = argc > 1 ? arguments[1] : "";
  if (mode == "hicolor" && argc > 4)
    return Hicolor(arguments[2], arguments[3], arguments.subspan(4));
  if (mode == "ico" && argc == 3) return Ico(arguments[2]);
  std::cerr << kUsage;
  return 2;
}
