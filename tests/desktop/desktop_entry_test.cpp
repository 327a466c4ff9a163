// The installed program as a desktop finds it, from the files the package
// holds, installed into a prefix (install_check's): the desktop entry and the
// AppStream metadata checked by the desktop's own validators, a software
// catalog composed from them as a distribution composes one, the icons read
// back, the entry's Exec run, and the entry started by GNOME's and KDE's
// launchers, which open it in a terminal: the answer typed there, the first
// frames appear in the program's window on an X server of the test's own.
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

#include "icon/icon_picture.h"
#include "tests/support/display_servers.h"
#include "tests/support/expected_frame.h"
#include "tests/support/png_reader.h"
#include "tests/support/program_process.h"
#include "tests/support/screen_diff.h"
#include "tests/support/wait_until.h"
#include "tests/support/x_window.h"

namespace {

using std::chrono::seconds;
namespace fs = std::filesystem;

const std::string kPrefix = TESMIROV_PREFIX;
const std::string kId = TESMIROV_APP_ID;
const std::string kEntry = kPrefix + "/share/applications/" + kId + ".desktop";
const std::string kMetainfo = kPrefix + "/share/metainfo/" + kId + ".metainfo.xml";

// A folder of the test's own, removed with everything in it when it goes.
class TemporaryDirectory {
 public:
  TemporaryDirectory() {
    char name[] = "/tmp/tesmirov-desktop-test.XXXXXX";
    if (mkdtemp(name) != nullptr) path_ = name;
  }
  ~TemporaryDirectory() {
    std::error_code ignored;
    if (!path_.empty()) fs::remove_all(path_, ignored);
  }
  TemporaryDirectory(const TemporaryDirectory&) = delete;
  TemporaryDirectory& operator=(const TemporaryDirectory&) = delete;

  // "" when it could not be made.
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

struct Finished {
  int status;
  std::string output;  // standard output, then standard error
};

// Runs a command of two words or more (no shell) with these environment
// changes; status -1 when it did not end within a minute.
Finished RunCommand(const std::vector<std::string>& command,
                    const std::vector<std::pair<std::string, const char*>>& environment = {}) {
  ProgramSetup setup;
  setup.launcher.assign(command.begin(), command.end() - 1);
  setup.environment = environment;
  ProgramProcess process(command.back(), setup);
  const int status = process.Finish(seconds(60));
  return {status, process.output() + process.error()};
}

// The value of `key` in the entry's [Desktop Entry] group; "" when it has none.
std::string EntryValue(const std::string& key) {
  std::istringstream lines(FileBytes(kEntry));
  bool in_group = false;
  for (std::string line; std::getline(lines, line);) {
    if (!line.empty() && line[0] == '[') in_group = line == "[Desktop Entry]";
    if (in_group && line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
  }
  return "";
}

TEST(DesktopFilesTest, ValidatorsFindNothingToSay) {
  const Finished entry = RunCommand({"desktop-file-validate", kEntry});
  EXPECT_EQ(entry.status, 0);
  EXPECT_EQ(entry.output, "");
  // --no-net: the homepage and the screenshot are not fetched.
  for (const std::string mode : {"validate", "validate-tree"}) {
    const std::string& path = mode == "validate" ? kMetainfo : kPrefix;
    const Finished metainfo = RunCommand({"appstreamcli", mode, "--pedantic", "--no-net", path});
    EXPECT_EQ(metainfo.status, 0) << mode;
    EXPECT_EQ(metainfo.output, "\u2714 Validation was successful.\n") << mode;
  }
}

// What the desktop takes from the entry: started in a terminal, as the
// program on the PATH, shown in the menus' graphics section with the icons.
TEST(DesktopFilesTest, EntryStartsTheProgramInATerminal) {
  EXPECT_EQ(EntryValue("Type"), "Application");
  EXPECT_EQ(EntryValue("Terminal"), "true");
  EXPECT_EQ(EntryValue("Exec"), "tesmirov");
  EXPECT_EQ(EntryValue("Icon"), kId);
  EXPECT_EQ(EntryValue("Categories").rfind("Graphics;", 0), 0u) << EntryValue("Categories");
}

// Its Exec, run as the desktop runs it, with the prefix's programs on the
// PATH: the installed program starts, and with no answer ends with run-time
// error 106 after its banner.
TEST(DesktopFilesTest, EntrysExecRuns) {
  const Finished found = RunCommand({"sh", "-c", "command -v \"$1\"", "sh", EntryValue("Exec")},
                                    {{"PATH", (kPrefix + "/bin:/usr/bin:/bin").c_str()}});
  ASSERT_EQ(found.status, 0) << found.output;
  EXPECT_EQ(found.output, kPrefix + "/bin/tesmirov\n");
  ProgramSetup setup;
  ProgramProcess program(found.output.substr(0, found.output.size() - 1), setup);
  EXPECT_EQ(program.Finish(seconds(30)), 106);
  EXPECT_EQ(program.output().rfind("Program: Tesmirov\r\n", 0), 0u) << program.output();
}

// Each icon the prefix holds is the picture the program's raster draws at its
// theme folder's size, and the sizes include those the menus and software
// centres show.
TEST(DesktopFilesTest, IconsAreTheDrawnPicture) {
  const std::vector<uint8_t> raster = IconRaster();
  std::vector<int> sizes;
  for (const auto& folder : fs::directory_iterator(kPrefix + "/share/icons/hicolor")) {
    const std::string name = folder.path().filename();
    const int size = std::stoi(name);
    ASSERT_EQ(name, std::to_string(size) + "x" + std::to_string(size));
    const PngContents png = ReadPng(FileBytes(folder.path() / "apps" / (kId + ".png")));
    ASSERT_EQ(png.error, "") << name;
    EXPECT_EQ(png.width, size);
    EXPECT_EQ(png.height, size);
    EXPECT_TRUE(png.pixels == IconPicture(raster, size).pixels) << name;
    sizes.push_back(size);
  }
  for (const int size : {48, 128, 256}) {
    EXPECT_NE(std::find(sizes.begin(), sizes.end(), size), sizes.end()) << size;
  }
}

// A distribution composes its software catalog, what GNOME Software and
// Discover show, from the installed files (AppStream's compose): the
// component comes out with no issues, launched by the entry, in its
// categories, with the icons cached at the catalog's sizes.
TEST(DesktopFilesTest, CatalogHoldsTheComponent) {
  const TemporaryDirectory result;
  ASSERT_NE(result.path(), "");
  const Finished composed = RunCommand({"appstreamcli", "compose", "--no-net", "--prefix=/",
                                        "--origin=tesmirov", "--result-root=" + result.path(),
                                        "--hints-dir=" + result.path() + "/hints", kPrefix});
  ASSERT_EQ(composed.status, 0) << composed.output;
  EXPECT_NE(composed.output.find("Success!"), std::string::npos) << composed.output;
  const Finished catalog =
      RunCommand({"zcat", result.path() + "/share/swcatalog/xml/tesmirov.xml.gz"});
  ASSERT_EQ(catalog.status, 0) << catalog.output;
  const std::string kElements[] = {
      "<id>" + kId + "</id>", "<launchable type=\"desktop-id\">" + kId + ".desktop</launchable>",
      "<category>Graphics</category>", "<binary>tesmirov</binary>",
      "<icon type=\"stock\">" + kId + "</icon>"};
  for (const std::string& element : kElements) {
    EXPECT_NE(catalog.output.find(element), std::string::npos) << element << "\n" << catalog.output;
  }
  const std::vector<uint8_t> raster = IconRaster();
  for (const int size : {64, 128}) {
    const std::string cached = std::to_string(size) + "x" + std::to_string(size);
    EXPECT_NE(catalog.output.find("<icon type=\"cached\" width=\"" + std::to_string(size)),
              std::string::npos)
        << cached;
    const PngContents png = ReadPng(FileBytes(result.path() + "/share/swcatalog/icons/tesmirov/" +
                                              cached + "/" + kId + ".png"));
    EXPECT_EQ(png.error, "") << cached;
    EXPECT_TRUE(png.pixels == IconPicture(raster, size).pixels) << cached;
  }
  // The report lists the unit it read, and no issue of any component.
  const std::string hints = FileBytes(result.path() + "/hints/tesmirov.hints.yaml");
  const size_t report = hints.rfind("\n---\n");
  ASSERT_NE(report, std::string::npos) << hints;
  EXPECT_EQ(hints.substr(report), "\n---\n- Unit: " + kPrefix + "\n  Hints: []\n");
}

std::string Link(const std::string& path) {
  char target[PATH_MAX] = {};
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// Whether the process runs (not ended, nor a zombie).
bool Running(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(stat, line)) return false;
  const size_t end_of_name = line.rfind(')');
  return end_of_name != std::string::npos && line.size() > end_of_name + 2 &&
         line[end_of_name + 2] != 'Z';
}

pid_t Parent(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const size_t end_of_name = line.rfind(')');
  if (end_of_name == std::string::npos) return -1;
  std::istringstream fields(line.substr(end_of_name + 2));
  char state;
  pid_t parent = -1;
  fields >> state >> parent;
  return parent;
}

// The installed program running on the X display `display`, or -1: the
// process whose executable is the prefix's and whose environment names it.
pid_t FindInstalledProgram(const std::string& display) {
  const std::string binary = fs::weakly_canonical(kPrefix + "/bin/tesmirov");
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string name = entry.path().filename();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    if (Link(entry.path() / "exe") != binary) continue;
    const std::string environment = FileBytes(entry.path() / "environ");
    if (environment.find(std::string("DISPLAY=") + display + '\0') != std::string::npos) {
      return std::stoi(name);
    }
  }
  return -1;
}

// Whether `pid` holds the master side of a pseudo-terminal, as a terminal
// emulator does.
bool HoldsTerminalMaster(pid_t pid) {
  std::error_code error;
  for (const auto& fd : fs::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
    if (Link(fd.path()) == "/dev/ptmx" || Link(fd.path()) == "/dev/pts/ptmx") return true;
  }
  return false;
}

struct Launcher {
  const char* name;
  std::vector<std::string> command;  // the entry's path or its ID follows
  bool by_id;
};
void PrintTo(const Launcher& launcher, std::ostream* os) { *os << launcher.name; }

class LaunchTest : public ::testing::TestWithParam<Launcher> {};

// The launcher opens the entry in a terminal (each desktop has its own way of
// choosing one; both choose Konsole where it is the terminal installed). The
// answer 2 typed into the terminal's window reaches the program, whose window
// shows the frames of sampling mode 2 pixel for pixel; ending the terminal
// ends the program.
TEST_P(LaunchTest, OpensTheProgramInATerminal) {
  const Launcher& launcher = GetParam();
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  // Connected from the start, as a desktop's own programs are: the X server
  // resets when its last client leaves (the launcher, where it is an X client
  // itself), and a terminal that connected then waited for the server's answer
  // for ever here, while the compositors' tests ran beside this one.
  setenv("DISPLAY", x.display().c_str(), 1);
  const XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  // A home of its own, so that nothing the desktop's programs keep (caches,
  // settings) is left behind, and nothing of the user's is read.
  const TemporaryDirectory home;
  ASSERT_NE(home.path(), "");
  const std::string runtime = home.path() + "/runtime";
  ASSERT_EQ(mkdir(runtime.c_str(), 0700), 0);
  const std::string config = home.path() + "/config", data = home.path() + "/data",
                    cache = home.path() + "/cache", state = home.path() + "/state",
                    path = kPrefix + "/bin:/usr/bin:/bin",
                    data_dirs = kPrefix + "/share:/usr/share";
  const std::vector<std::pair<std::string, const char*>> session = {
      {"DISPLAY", x.display().c_str()},     {"WAYLAND_DISPLAY", nullptr},
      {"SDL_VIDEODRIVER", nullptr},         {"DBUS_SESSION_BUS_ADDRESS", nullptr},
      {"HOME", home.path().c_str()},        {"XDG_CONFIG_HOME", config.c_str()},
      {"XDG_DATA_HOME", data.c_str()},      {"XDG_CACHE_HOME", cache.c_str()},
      {"XDG_STATE_HOME", state.c_str()},    {"XDG_RUNTIME_DIR", runtime.c_str()},
      {"XDG_DATA_DIRS", data_dirs.c_str()}, {"PATH", path.c_str()}};
  // What the launcher and the terminal it starts write goes to a file: the
  // terminal outlives the launcher.
  const std::string log = home.path() + "/launch.log";
  std::vector<std::string> command = {"sh", "-c", "log=$1; shift; exec \"$@\" >\"$log\" 2>&1", "sh",
                                      log};
  command.insert(command.end(), launcher.command.begin(), launcher.command.end());
  command.push_back(launcher.by_id ? kId : kEntry);
  const Finished launched = RunCommand(command, session);
  ASSERT_EQ(launched.status, 0) << FileBytes(log);

  pid_t program = -1;
  ASSERT_TRUE(
      WaitUntil([&] { return (program = FindInstalledProgram(x.display())) > 0; }, seconds(60)))
      << "the program did not start:\n"
      << FileBytes(log);
  const pid_t terminal = Parent(program);
  const std::string terminal_name = Link("/proc/" + std::to_string(terminal) + "/exe");
  SCOPED_TRACE("terminal " + terminal_name);
  EXPECT_EQ(Link("/proc/" + std::to_string(program) + "/fd/0").rfind("/dev/pts/", 0), 0u);
  EXPECT_TRUE(HoldsTerminalMaster(terminal));

  // Typed as a user types, into the terminal's window.
  const Finished windows = RunCommand(
      {"xdotool", "search", "--sync", "--onlyvisible", "--pid", std::to_string(terminal)}, session);
  ASSERT_EQ(windows.status, 0) << windows.output;
  const std::string terminal_window = windows.output.substr(0, windows.output.find('\n'));
  const Finished typed =
      RunCommand({"xdotool", "windowfocus", "--sync", terminal_window, "type", "2\n"}, session);
  EXPECT_EQ(typed.status, 0) << typed.output;

  XWindowId window = kNoWindow;
  EXPECT_TRUE(WaitUntil(
      [&] { return (window = screen.FindByTitle(kProgramWindowTitle)) != kNoWindow; }, seconds(60)))
      << "no window";
  std::vector<std::vector<Rgb>> frames;
  for (int16_t zoom = 1; zoom <= 3; ++zoom) frames.push_back(ExpectedFrame(zoom));
  std::string difference = "no window";
  if (window != kNoWindow) {
    WaitUntil(
        [&] {
          const int width = std::min(screen.Width(window), kLastColumn + 1);
          const int height = std::min(screen.Height(window), kLastRow + 1);
          const std::vector<Rgb> shown = screen.ReadScreen(window, 0, 0, width, height);
          for (const std::vector<Rgb>& frame : frames) {
            difference = ScreenDifferenceText(shown, width, height, [&](int x, int y) {
              return frame[static_cast<size_t>(y) * (kLastColumn + 1) + x];
            });
            if (difference.empty()) return true;
          }
          return false;
        },
        seconds(60));
  }
  EXPECT_EQ(difference, "") << "frames 1 to 3 of sampling mode 2";

  // Ending the terminal hangs up on the program.
  kill(terminal, SIGTERM);
  EXPECT_TRUE(WaitUntil([&] { return !Running(program); }, seconds(30)));
  if (Running(program)) kill(program, SIGKILL);
  WaitUntil([&] { return !Running(terminal); }, seconds(30));
  if (Running(terminal)) kill(terminal, SIGKILL);
}

// GNOME's own launchers, GLib's for a desktop file and GTK's for an
// application ID, and KDE's, KIO's for a desktop file and kstart's for an ID.
INSTANTIATE_TEST_SUITE_P(Desktops, LaunchTest,
                         ::testing::Values(Launcher{"gio", {"gio", "launch"}, false},
                                           Launcher{"gtk_launch", {"gtk-launch"}, true},
                                           Launcher{"kioclient", {"kioclient5", "exec"}, false},
                                           Launcher{"kstart", {"kstart5", "--application"}, true}),
                         [](const ::testing::TestParamInfo<Launcher>& info) {
                           return info.param.name;
                         });

}  // namespace
