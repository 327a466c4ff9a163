// Reading a compiled terminfo entry for its clear_screen string.
#include "platform/os/terminfo.h"

#include <cstdint>
#include <fstream>
#include <sstream>

namespace {

constexpr unsigned kLegacyMagic = 0432;     // numbers of 16 bits
constexpr unsigned kExtendedMagic = 01036;  // numbers of 32 bits
constexpr size_t kHeaderBytes = 12;
constexpr size_t kClearScreenIndex = 5;  // term(5)'s order of string capabilities
// ncurses' own limit on a compiled entry's size.
constexpr std::streamsize kMaxEntryBytes = 32768;
constexpr size_t kMaxNameBytes = 128;

const char kEcma48Clear[] = "\x1b[H\x1b[2J";

// The little-endian 16-bit value at `at`, signed as term(5) stores offsets.
int Short(std::string_view bytes, size_t at) {
  const auto low = static_cast<unsigned char>(bytes[at]);
  const auto high = static_cast<unsigned char>(bytes[at + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>(low | high << 8));
}

// A padding mark: "$<" digits with an optional '.', '*' and '/', then '>'.
size_t PaddingLength(std::string_view text, size_t at) {
  if (text.substr(at, 2) != "$<") return 0;
  size_t end = at + 2;
  bool digits = false;
  for (; end < text.size(); ++end) {
    const char c = text[end];
    if (c >= '0' && c <= '9') {
      digits = true;
    } else if (c != '.' && c != '*' && c != '/') {
      break;
    }
  }
  if (!digits || end >= text.size() || text[end] != '>') return 0;
  return end + 1 - at;
}

std::string WithoutPadding(std::string_view text) {
  std::string plain;
  for (size_t at = 0; at < text.size();) {
    if (const size_t padding = PaddingLength(text, at); padding > 0) {
      at += padding;
    } else {
      plain += text[at++];
    }
  }
  return plain;
}

std::optional<std::string> ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) return std::nullopt;
  std::string bytes(kMaxEntryBytes + 1, '\0');
  file.read(bytes.data(), kMaxEntryBytes + 1);
  if (file.bad() || file.gcount() > kMaxEntryBytes) return std::nullopt;
  bytes.resize(static_cast<size_t>(file.gcount()));
  return bytes;
}

}  // namespace

std::optional<std::string> TerminfoClear(std::string_view entry) {
  if (entry.size() < kHeaderBytes) return std::nullopt;
  const unsigned magic = static_cast<uint16_t>(Short(entry, 0));
  if (magic != kLegacyMagic && magic != kExtendedMagic) return std::nullopt;
  const int names = Short(entry, 2), booleans = Short(entry, 4), numbers = Short(entry, 6);
  const int strings = Short(entry, 8), table = Short(entry, 10);
  if (names < 0 || booleans < 0 || numbers < 0 || strings < 0 || table < 0) return std::nullopt;
  const size_t number_bytes = magic == kExtendedMagic ? 4 : 2;
  size_t at = kHeaderBytes + names + booleans;
  at += at % 2;  // the numbers start on an even byte
  at += numbers * number_bytes;
  const size_t offsets = at;
  const size_t table_start = offsets + 2 * static_cast<size_t>(strings);
  if (table_start + table > entry.size()) return std::nullopt;
  if (static_cast<size_t>(strings) <= kClearScreenIndex) return "";
  const int offset = Short(entry, offsets + 2 * kClearScreenIndex);
  if (offset < 0) return "";  // -1 absent, -2 cancelled
  const std::string_view text = entry.substr(table_start, table);
  const size_t end = text.find('\0', offset);
  if (static_cast<size_t>(offset) >= text.size() || end == std::string_view::npos) {
    return std::nullopt;
  }
  return WithoutPadding(text.substr(offset, end - offset));
}

std::vector<std::string> TerminfoFolders(const char* terminfo, const char* home,
                                         const char* terminfo_dirs) {
  // Debian's ncurses looks in these, in this order.
  const std::vector<std::string> system = {"/etc/terminfo", "/lib/terminfo", "/usr/share/terminfo"};
  std::vector<std::string> folders;
  if (terminfo != nullptr && *terminfo != '\0') folders.emplace_back(terminfo);
  if (home != nullptr && *home != '\0') folders.push_back(std::string(home) + "/.terminfo");
  if (terminfo_dirs != nullptr) {
    std::istringstream members{std::string(terminfo_dirs)};
    for (std::string member; std::getline(members, member, ':');) {
      if (member.empty()) {
        folders.insert(folders.end(), system.begin(), system.end());
      } else {
        folders.push_back(member);
      }
    }
  }
  folders.insert(folders.end(), system.begin(), system.end());
  return folders;
}

std::optional<std::string> FindTerminfoEntry(const std::string& name,
                                             const std::vector<std::string>& folders) {
  if (name.empty() || name.size() > kMaxNameBytes || name[0] == '.' ||
      name.find('/') != std::string::npos) {
    return std::nullopt;
  }
  static const char kHex[] = "0123456789abcdef";
  const auto first = static_cast<unsigned char>(name[0]);
  const std::string letter(1, name[0]);
  const std::string hex = {kHex[first >> 4], kHex[first & 15]};
  for (const std::string& folder : folders) {
    for (const std::string& sub : {letter, hex}) {
      if (auto bytes = ReadFile(folder + "/" + sub + "/" + name)) return bytes;
    }
  }
  return std::nullopt;
}

std::string TerminalClearSequence(const char* term, const std::vector<std::string>& folders) {
  if (term == nullptr || *term == '\0') return kEcma48Clear;
  if (const auto entry = FindTerminfoEntry(term, folders)) {
    if (auto clear = TerminfoClear(*entry)) return *clear;
  }
  if (std::string_view(term).substr(0, 4) == "dumb") return "";
  return kEcma48Clear;
}
