// .ico files: a directory of the images, then the images.
#include "icon/ico_file.h"

#include <cstdint>

#include "icon/png_file.h"

namespace {

// Pictures this size and larger are kept as PNG; the directory's bytes for
// width and height hold 0 for 256.
constexpr int kPngSize = 256;

void AppendLittleEndian(std::string& out, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// A BITMAPINFOHEADER and the pixels, as an icon's image: the height counts the
// colour rows and the mask's, both bottom-up; colours as B, G, R, A; the mask
// one bit a pixel, rows padded to 32 bits, 0 where the colours show.
std::string IconBitmap(const SquarePicture& picture) {
  const auto size = static_cast<uint32_t>(picture.size);
  const uint32_t mask_row_bytes = (size + 31) / 32 * 4;
  const uint32_t image_bytes = size * size * 4 + mask_row_bytes * size;
  std::string bitmap;
  AppendLittleEndian(bitmap, 40, 4);  // biSize
  AppendLittleEndian(bitmap, size, 4);
  AppendLittleEndian(bitmap, 2 * size, 4);
  AppendLittleEndian(bitmap, 1, 2);   // biPlanes
  AppendLittleEndian(bitmap, 32, 2);  // biBitCount
  AppendLittleEndian(bitmap, 0, 4);   // biCompression: BI_RGB
  AppendLittleEndian(bitmap, image_bytes, 4);
  for (int field = 0; field < 4; ++field) AppendLittleEndian(bitmap, 0, 4);  // resolution, colours
  for (size_t row = size; row-- > 0;) {
    for (size_t x = 0; x < size; ++x) {
      const Rgba pixel = picture.pixels[row * size + x];
      bitmap.append({static_cast<char>(pixel.b), static_cast<char>(pixel.g),
                     static_cast<char>(pixel.r), static_cast<char>(pixel.a)});
    }
  }
  bitmap.append(static_cast<size_t>(mask_row_bytes) * size, '\0');
  return bitmap;
}

}  // namespace

std::optional<std::string> IcoFile(const std::vector<SquarePicture>& pictures) {
  std::vector<std::string> images;
  for (const SquarePicture& picture : pictures) {
    if (picture.size < kPngSize) {
      images.push_back(IconBitmap(picture));
    } else if (std::optional<std::string> png = PngFile(picture)) {
      images.push_back(std::move(*png));
    } else {
      return std::nullopt;
    }
  }
  // ICONDIR: reserved, type 1 (icon), the number of images.
  std::string file;
  AppendLittleEndian(file, 0, 2);
  AppendLittleEndian(file, 1, 2);
  AppendLittleEndian(file, static_cast<uint32_t>(pictures.size()), 2);
  // An ICONDIRENTRY for each: width, height, colour count (0: no palette),
  // reserved, planes, bits a pixel, the image's size and where it starts.
  auto offset = static_cast<uint32_t>(6 + 16 * pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const auto size = static_cast<uint32_t>(pictures[i].size % kPngSize);
    AppendLittleEndian(file, size, 1);
    AppendLittleEndian(file, size, 1);
    AppendLittleEndian(file, 0, 2);
    AppendLittleEndian(file, 1, 2);
    AppendLittleEndian(file, 32, 2);
    AppendLittleEndian(file, static_cast<uint32_t>(images[i].size()), 4);
    AppendLittleEndian(file, offset, 4);
    offset += static_cast<uint32_t>(images[i].size());
  }
  for (const std::string& image : images) file += image;
  return file;
}
