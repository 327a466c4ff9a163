// A terminal's clear as its terminfo entry gives it: the system's own entries,
// entries made here in both formats, damaged entries, and the folders searched.
#include "platform/os/terminfo.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

namespace {

const std::vector<std::string> kSystem = TerminfoFolders(nullptr, nullptr, nullptr);

void PutShort(std::string& bytes, int value) {
  bytes += static_cast<char>(value & 0xff);
  bytes += static_cast<char>((value >> 8) & 0xff);
}

// A compiled entry as tic writes it: `strings` are the string capabilities in
// term(5)'s order, an empty one absent.
std::string Entry(int magic, const std::string& names, int booleans, int numbers,
                  const std::vector<std::string>& strings) {
  std::string table;
  std::vector<int> offsets;
  for (const std::string& text : strings) {
    if (text.empty()) {
      offsets.push_back(-1);
      continue;
    }
    offsets.push_back(static_cast<int>(table.size()));
    table += text;
    table += '\0';
  }
  std::string bytes;
  for (const int value : {magic, static_cast<int>(names.size() + 1), booleans, numbers,
                          static_cast<int>(strings.size()), static_cast<int>(table.size())}) {
    PutShort(bytes, value);
  }
  bytes += names;
  bytes += '\0';
  bytes.append(booleans, '\1');
  if (bytes.size() % 2 == 1) bytes += '\0';
  bytes.append(numbers * (magic == 01036 ? 4 : 2), '\x7f');
  for (const int offset : offsets) PutShort(bytes, offset);
  return bytes + table;
}

std::string ReadAll(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), {}};
}

TEST(TerminfoTest, SystemEntries) {
  const struct {
    const char* term;
    const char* clear;
  } kCases[] = {
      {"xterm", "\x1b[H\x1b[2J"}, {"xterm-256color", "\x1b[H\x1b[2J"},
      {"linux", "\x1b[H\x1b[J"},  {"vt100", "\x1b[H\x1b[J"},  // its "$<50>" of padding dropped
      {"screen", "\x1b[H\x1b[J"}, {"dumb", ""},
  };
  for (const auto& c : kCases) {
    const auto entry = FindTerminfoEntry(c.term, kSystem);
    ASSERT_TRUE(entry.has_value()) << c.term;
    EXPECT_EQ(TerminfoClear(*entry), c.clear) << c.term;
    EXPECT_EQ(TerminalClearSequence(c.term, kSystem), c.clear) << c.term;
  }
}

TEST(TerminfoTest, MadeEntries) {
  const std::vector<std::string> before_clear = {"\t", "\a", "\r", "\x1b[%i%p1%d;%p2%dr", ""};
  auto with_clear = [&](const std::string& clear) {
    auto strings = before_clear;
    strings.push_back(clear);
    strings.push_back("\x1b[A");
    return strings;
  };
  const struct {
    std::string entry;
    std::optional<std::string> clear;
  } kCases[] = {
      {Entry(0432, "odd|names", 3, 2, with_clear("\x1b[H\x1b[2J")), "\x1b[H\x1b[2J"},
      {Entry(0432, "even|name", 4, 2, with_clear("\x1b[H\x1b[2J")), "\x1b[H\x1b[2J"},
      {Entry(01036, "wide|numbers", 3, 5, with_clear("\x0c")), "\x0c"},
      {Entry(0432, "padded", 1, 0, with_clear("$<2>\x1b[H$<5.5*/>\x1b[J$<>$x")),
       "\x1b[H\x1b[J$<>$x"},
      {Entry(0432, "no-clear", 1, 1, with_clear("")), ""},
      {Entry(0432, "few-strings", 1, 1, before_clear), ""},
      {Entry(0433, "bad-magic", 1, 1, with_clear("\x1b[H")), std::nullopt},
  };
  for (const auto& c : kCases) EXPECT_EQ(TerminfoClear(c.entry), c.clear) << c.entry;
}

// Every cut of an entry is refused, never read past its end.
TEST(TerminfoTest, DamagedEntries) {
  const std::string whole = ReadAll("/lib/terminfo/x/xterm");
  ASSERT_GT(whole.size(), 100u);
  ASSERT_EQ(TerminfoClear(whole), "\x1b[H\x1b[2J");
  // Where the string table ends, from the header: every shorter cut is refused.
  auto field = [&](size_t at) {
    return static_cast<size_t>(static_cast<unsigned char>(whole[at]) |
                               static_cast<unsigned char>(whole[at + 1]) << 8);
  };
  const size_t number_bytes = field(0) == 01036 ? 4 : 2;
  size_t table_end = 12 + field(2) + field(4);
  table_end += table_end % 2;
  table_end += field(6) * number_bytes + 2 * field(8) + field(10);
  ASSERT_LE(table_end, whole.size());
  EXPECT_EQ(TerminfoClear(whole.substr(0, table_end)), "\x1b[H\x1b[2J");
  for (size_t size = 0; size < table_end; ++size) {
    EXPECT_EQ(TerminfoClear(whole.substr(0, size)), std::nullopt) << size;
  }
  std::string clear_offset_out = Entry(0432, "x", 0, 0, {"a", "b", "c", "d", "e", "f"});
  clear_offset_out[12 + 2 + 2 * 5] = 100;  // the clear's offset, past the table
  EXPECT_EQ(TerminfoClear(clear_offset_out), std::nullopt);
  std::string unterminated = Entry(0432, "x", 0, 0, {"a", "b", "c", "d", "e", "f"});
  unterminated.back() = 'g';
  EXPECT_EQ(TerminfoClear(unterminated), std::nullopt);
}

class TerminfoFolderTest : public testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/terminfo-test.XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
  }
  void TearDown() override {
    for (const std::string& file : files_) unlink(file.c_str());
    for (auto folder = folders_.rbegin(); folder != folders_.rend(); ++folder)
      rmdir(folder->c_str());
    rmdir(root_.c_str());
  }
  // Writes `bytes` as ROOT/FOLDER/SUB/NAME; returns ROOT/FOLDER.
  std::string Put(const std::string& folder, const std::string& sub, const std::string& name,
                  const std::string& bytes) {
    for (const std::string& path : {root_ + "/" + folder, root_ + "/" + folder + "/" + sub}) {
      if (mkdir(path.c_str(), 0700) == 0) folders_.push_back(path);
    }
    const std::string file = root_ + "/" + folder + "/" + sub + "/" + name;
    std::ofstream(file, std::ios::binary) << bytes;
    files_.push_back(file);
    return root_ + "/" + folder;
  }
  std::string root_;
  std::vector<std::string> folders_, files_;
};

TEST_F(TerminfoFolderTest, SearchOrder) {
  const std::vector<std::string> strings = {"", "", "", "", "", "\x1b[mine"};
  const std::string mine = Put("mine", "x", "xterm", Entry(0432, "xterm", 0, 0, strings));
  const std::string hexed = Put("hexed", "6b", "kitty", Entry(0432, "kitty", 0, 0, strings));
  const auto folders = TerminfoFolders(mine.c_str(), nullptr, (hexed + "::/nowhere").c_str());
  ASSERT_EQ(folders.front(), mine);
  EXPECT_EQ(folders[1], hexed);
  EXPECT_EQ(TerminalClearSequence("xterm", folders), "\x1b[mine") << "TERMINFO comes first";
  EXPECT_EQ(TerminalClearSequence("kitty", folders), "\x1b[mine") << "a folder by hex letter";
  EXPECT_EQ(TerminalClearSequence("linux", folders), "\x1b[H\x1b[J") << "the system's after";
  EXPECT_EQ(TerminfoFolders(nullptr, "/home/u", nullptr).front(), "/home/u/.terminfo");
}

// Without an entry the conventions hold; a name is never a path.
TEST_F(TerminfoFolderTest, WithoutEntry) {
  const std::string dir =
      Put("plain", "p", "passwd", Entry(0432, "x", 0, 0, {"", "", "", "", "", "X"}));
  const std::vector<std::string> folders = {dir};
  const struct {
    const char* term;
    const char* clear;
  } kCases[] = {
      {nullptr, "\x1b[H\x1b[2J"},
      {"", "\x1b[H\x1b[2J"},
      {"no-such-terminal", "\x1b[H\x1b[2J"},
      {"dumb-emacs-ansi", ""},
      {"dumb", ""},
      {"p/passwd", "\x1b[H\x1b[2J"},
      {"../plain/p/passwd", "\x1b[H\x1b[2J"},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TerminalClearSequence(c.term, folders), c.clear) << (c.term ? c.term : "unset");
  }
  EXPECT_EQ(FindTerminfoEntry("passwd", folders).has_value(), true);
  EXPECT_EQ(FindTerminfoEntry("p/passwd", {root_ + "/plain"}), std::nullopt);
  EXPECT_EQ(FindTerminfoEntry(".", folders), std::nullopt);
}

}  // namespace
