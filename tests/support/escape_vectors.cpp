// The reference vectors' text: one vector a line, its doubles C99 hexadecimal
// floats, which std::strtod reads exactly.
#include "tests/support/escape_vectors.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

double Hex(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

}  // namespace

EscapeVectors ReadEscapeVectors() {
  EscapeVectors vectors;
  std::ifstream file(TESMIROV_TEST_DATA "/escape-vectors.txt");
  vectors.found = static_cast<bool>(file);
  for (std::string line; std::getline(file, line);) {
    std::istringstream in(line);
    std::string kind, a, b, c, d;
    in >> kind;
    if (kind == "point") {
      int x, y, zoom;
      in >> x >> y >> zoom >> a >> b;
      vectors.points.push_back({static_cast<int16_t>(x),
                                static_cast<int16_t>(y),
                                static_cast<int16_t>(zoom),
                                {Hex(a), Hex(b)},
                                line});
    } else if (kind == "orbit") {
      int n, count;
      in >> a >> b >> n >> c >> d >> count;
      vectors.orbits.push_back({{Hex(a), Hex(b)},
                                static_cast<int16_t>(n),
                                {Hex(c), Hex(d)},
                                static_cast<int16_t>(count),
                                line});
    }
  }
  return vectors;
}
