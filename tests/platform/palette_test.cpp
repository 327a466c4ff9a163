// The palette entries the escape counts show up in.
#include "platform/graph/palette.h"

#include <gtest/gtest.h>

namespace {

TEST(PaletteTest, CountColours) {
  const struct {
    int index;
    Rgb want;
  } kCases[] = {
      {0, {0, 0, 0}},        {1, {0, 0, 168}},      {2, {0, 168, 0}},      {6, {168, 84, 0}},
      {7, {168, 168, 168}},  {8, {84, 84, 84}},     {9, {84, 84, 252}},    {14, {252, 252, 84}},
      {15, {252, 252, 252}}, {16, {0, 0, 0}},       {17, {20, 20, 20}},    {23, {96, 96, 96}},
      {29, {200, 200, 200}}, {30, {224, 224, 224}}, {31, {252, 252, 252}}, {32, {0, 0, 252}},
      {33, {64, 0, 252}},    {40, {252, 0, 0}},     {56, {124, 124, 252}}, {104, {0, 0, 112}},
      {176, {0, 0, 64}},     {247, {44, 48, 64}},   {248, {0, 0, 0}},      {255, {0, 0, 0}},
  };
  for (const auto& c : kCases) {
    const Rgb got = PaletteColour(static_cast<uint8_t>(c.index));
    EXPECT_EQ(got, c.want) << c.index << ": " << int{got.r} << "," << int{got.g} << ","
                           << int{got.b};
  }
}

}  // namespace
