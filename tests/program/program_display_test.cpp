// The real program against display servers of the test's own: a display that
// is named but not there, an X server or a compositor that ends during the
// run, a compositor that never answers, every default visual of an X server,
// standard descriptors that are closed, full or passed as WAYLAND_SOCKET, too
// few descriptors, and what the program leaves behind.
#include <dirent.h>
#include <gtest/gtest.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/graph/palette.h"
#include "tests/support/banner_text.h"
#include "tests/support/display_servers.h"
#include "tests/support/program_displays.h"
#include "tests/support/program_process.h"
#include "tests/support/x_window.h"

namespace {

using std::chrono::seconds;

std::string Link(pid_t pid, int fd) {
  char target[PATH_MAX] = {};
  const std::string path = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(fd);
  const ssize_t n = readlink(path.c_str(), target, sizeof target - 1);
  return n > 0 ? std::string(target, static_cast<size_t>(n)) : "";
}

// DISPLAY names an X server that has gone (its socket file is still there),
// and no Wayland compositor is named: the text and its cause on standard
// error, the graphics-mode error at the first pixel, status 1, and nothing
// else there.
TEST(DisplayTest, DisplayThatCannotBeReached) {
  const StaleXDisplay x;
  ASSERT_NE(x.display(), "");
  const std::string& stale = x.display();
  char dir[] = "/tmp/tesmirov-runtime.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const struct {
    const char* runtime_dir;  // nullptr: unset
  } kCases[] = {{nullptr}, {dir}};
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = OnlyX(stale);
    setup.environment.emplace_back("XDG_RUNTIME_DIR", c.runtime_dir);
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    const std::string name = c.runtime_dir ? "runtime dir set" : "no runtime dir";
    EXPECT_EQ(program.Finish(seconds(20)), 1) << name;
    EXPECT_EQ(program.error(), "Window creation failed\nGraph window: the X display " + stale +
                                   " cannot be opened\n" + kNotInGraphicsMode)
        << name;
    EXPECT_EQ(ReportLines(program.output()), 0) << name;
    EXPECT_EQ(program.output().rfind(kBannerAndPrompt, 0), 0u) << name << ": " << program.output();
  }
  rmdir(dir);
}

// Wayland is asked for but no compositor can be reached: no runtime directory,
// one that is not an absolute path (the Wayland client library would complain
// of either on standard error), or one without the compositor's socket.
// Standard error holds the program's own lines only.
TEST(DisplayTest, WaylandCompositorThatCannotBeReached) {
  char dir[] = "/tmp/tesmirov-runtime.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const std::string unnamed =
      "no Wayland compositor can be named: XDG_RUNTIME_DIR is unset and WAYLAND_DISPLAY is not an "
      "absolute path";
  const struct {
    const char* runtime_dir;  // nullptr: unset
    std::string cause;
  } kCases[] = {{nullptr, unnamed},
                {"relative/run", unnamed},
                {dir, "no Wayland compositor can be reached at wayland-0"}};
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = {{"DISPLAY", nullptr},
                         {"WAYLAND_DISPLAY", "wayland-0"},
                         {"SDL_VIDEODRIVER", "wayland"},
                         {"XDG_RUNTIME_DIR", c.runtime_dir}};
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    const std::string name = c.runtime_dir ? c.runtime_dir : "(unset)";
    EXPECT_EQ(program.Finish(seconds(20)), 1) << name;
    EXPECT_EQ(program.error(),
              "Window creation failed\nGraph window: " + c.cause + "\n" + kNotInGraphicsMode)
        << name;
    EXPECT_EQ(ReportLines(program.output()), 0) << name;
  }
  rmdir(dir);
}

// The display's names come from outside: the failure lines show them escaped,
// so that none sends the terminal a command or starts a line of its own.
TEST(DisplayTest, DisplayNamesShownEscaped) {
  char dir[] = "/tmp/tesmirov-runtime.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const struct {
    const char* display;
    const char* wayland_display;
    const char* driver;
    std::string shown;  // what the cause line holds
  } kCases[] = {
      {":\x1b]0;owned\x07\x1b[2J9", nullptr, nullptr,
       "the X display :\\x1B]0;owned\\x07\\x1B[2J9 cannot be opened"},
      {nullptr, "w\x1b[2J\nforged", "wayland",
       "no Wayland compositor can be reached at w\\x1B[2J\\x0Aforged"},
      {nullptr, nullptr, "x\x1b[2Jy", "SDL_VIDEODRIVER=x\\x1B[2Jy: SDL starts no video driver"},
  };
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = {{"DISPLAY", c.display},
                         {"WAYLAND_DISPLAY", c.wayland_display},
                         {"SDL_VIDEODRIVER", c.driver},
                         {"XDG_RUNTIME_DIR", dir}};
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    EXPECT_EQ(program.Finish(seconds(20)), 1) << c.shown;
    const std::string& error = program.error();
    EXPECT_EQ(error.rfind("Window creation failed\nGraph window: " + c.shown, 0), 0u) << error;
    EXPECT_EQ(error.find('\x1b'), std::string::npos) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 3) << error;
  }
  rmdir(dir);
}

// The processes whose parent is this one, and what each runs; the test's own
// servers among them. Where the test is the subreaper of what it starts, what
// the program leaves running when it ends comes here too.
std::vector<std::pair<pid_t, std::string>> Children() {
  std::vector<std::pair<pid_t, std::string>> children;
  DIR* proc = opendir("/proc");
  if (proc == nullptr) return children;
  while (const dirent* entry = readdir(proc)) {
    const pid_t pid = std::atoi(entry->d_name);
    if (pid <= 0) continue;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t name_end = line.rfind(')');
    if (name_end == std::string::npos) continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + name_end + 1, " %c %d", &state, &parent) != 2) continue;
    if (parent != getpid()) continue;
    std::ifstream command("/proc/" + std::to_string(pid) + "/cmdline");
    std::string text((std::istreambuf_iterator<char>(command)), std::istreambuf_iterator<char>());
    for (char& c : text) c = c == '\0' ? ' ' : c;
    children.emplace_back(pid, text.empty() ? line.substr(0, name_end + 1) : text);
  }
  closedir(proc);
  return children;
}

// What is left of `children` but `known`, each ended once it is counted.
std::string Leftovers(const std::vector<pid_t>& known) {
  std::string left;
  for (const auto& [pid, command] : Children()) {
    if (std::find(known.begin(), known.end(), pid) != known.end()) continue;
    left += std::to_string(pid) + " " + command + "\n";
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
  }
  return left;
}

// Where no session bus runs, libdbus (started by SDL on X11, by libdecor on
// Wayland) would have `dbus-launch --autolaunch` start one for the X display,
// which would go on after the program (and where one is already there,
// dbus-launch takes three seconds to give up its own before the first frame):
// nothing the program starts outlives it, as an X client or as a client of
// sway in a session that names an X display (Xwayland's) but no bus.
TEST(DisplayTest, NoSessionBusOutlivesTheProgram) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  ASSERT_EQ(CommandOutput("command -v dbus-launch").empty(), false) << "dbus-x11 is installed";
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  const NestedWlroots sway(x.display(), "sway");
  ASSERT_TRUE(sway.running()) << sway.Log();
  const struct {
    const char* name;
    std::vector<std::pair<std::string, const char*>> environment;
  } kCases[] = {
      {"X11", OnlyX(x.display())},
      {"sway",
       {{"DISPLAY", x.display().c_str()},
        {"WAYLAND_DISPLAY", sway.socket().c_str()},
        {"XDG_RUNTIME_DIR", sway.runtime_dir().c_str()},
        {"SDL_VIDEODRIVER", nullptr}}},
  };
  std::vector<pid_t> known;
  for (const auto& child : Children()) known.push_back(child.first);
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = c.environment;
    setup.environment.emplace_back("DBUS_SESSION_BUS_ADDRESS", nullptr);
    setup.input = "2\n";
    {
      ProgramProcess program(TESMIROV_BINARY, setup);
      ASSERT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60)))
          << c.name << ": " << program.output() << program.error();
      program.Signal(SIGTERM);
      int signal = 0;
      EXPECT_EQ(program.Finish(seconds(30), &signal), -1) << c.name;
      EXPECT_EQ(signal, SIGTERM) << c.name;
      EXPECT_EQ(program.error(), "") << c.name;
    }
    EXPECT_EQ(Leftovers(known), "") << c.name;
  }
}

// An X server that accepts the connection but answers nothing (stopped, as a
// frozen desktop or a dropped ssh -X link is): the opening is given up after
// the deadline, the cause naming the display, status 1.
TEST(DisplayTest, XServerThatNeverAnswers) {
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  x.Stop();
  ProgramSetup setup;
  setup.environment = OnlyX(x.display());
  setup.input = "2\n";
  ProgramProcess program(TESMIROV_BINARY, setup);
  int signal = 0;
  EXPECT_EQ(program.Finish(seconds(60), &signal), 1) << "signal " << signal;
  EXPECT_EQ(program.error(), "Window creation failed\nGraph window: the X display " + x.display() +
                                 " did not answer within 5 seconds\n" + kNotInGraphicsMode);
  EXPECT_EQ(ReportLines(program.output()), 0);
  x.Continue();
}

// The X server ends after frame 2: the program ends at once with one line
// naming the display and status 1, not with an abort.
TEST(DisplayTest, XServerEndsDuringTheRun) {
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(OnlyX(x.display())));
  ASSERT_TRUE(program.ReadUntil(HasReportLines(2), seconds(60)))
      << program.output() << program.error();
  x.Kill();
  int signal = 0;
  EXPECT_EQ(program.Finish(seconds(30), &signal), 1) << "signal " << signal;
  EXPECT_EQ(signal, 0);
  EXPECT_EQ(program.error(),
            "Graph window: lost the connection to X display " + x.display() + "\n");
  EXPECT_LT(ReportLines(program.output()), 100);
}

// Where the program is an X server's only client, the server must not see
// its last client leave while the window starts: it would reset, and SDL's
// connection made meanwhile fail now and then; started with -terminate, it
// would end, and the connection fail every time.
TEST(DisplayTest, OnlyClientOfAnXServerThatEndsWithItsLastClient) {
  PrivateXServer x(1080, 1920, 24, {"-terminate"});
  ASSERT_NE(x.display(), "");
  ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(OnlyX(x.display())));
  ASSERT_TRUE(program.ReadUntil(HasReportLines(2), seconds(60)))
      << program.output() << program.error();
  EXPECT_EQ(program.error(), "");
}

// The number a connected socket is passed as in WAYLAND_SOCKET.
constexpr int kPassedSocket = 9;

// A Wayland compositor that accepted the connection but never answers (a
// socket that listens and never speaks, a Weston that is stopped), named by
// WAYLAND_DISPLAY or connected and passed in WAYLAND_SOCKET: past the start's
// deadline the window goes to the X display without a word where there is
// one, and otherwise the user is told, naming the compositor as it was named,
// and the status is 1.
TEST(DisplayTest, CompositorThatNeverAnswers) {
  PrivateXServer x;
  ASSERT_TRUE(UseXServer(x));
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  const SilentCompositor silent;
  ASSERT_TRUE(silent.listening());
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  weston.Stop();
  const struct {
    const char* name;
    const std::string& runtime_dir;
    const std::string& socket;
    bool x_display;
    bool passed;  // connected and passed in WAYLAND_SOCKET, not named
  } kCases[] = {
      {"silent socket, X display", silent.runtime_dir(), silent.socket(), true, false},
      {"silent socket", silent.runtime_dir(), silent.socket(), false, false},
      {"stopped Weston, X display", weston.runtime_dir(), weston.socket(), true, false},
      {"stopped Weston", weston.runtime_dir(), weston.socket(), false, false},
      {"passed silent socket, X display", silent.runtime_dir(), silent.socket(), true, true},
      {"passed silent socket", silent.runtime_dir(), silent.socket(), false, true},
  };
  const std::string passed_value = std::to_string(kPassedSocket);
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = {{"DISPLAY", c.x_display ? x.display().c_str() : nullptr},
                         {"WAYLAND_DISPLAY", c.passed ? nullptr : c.socket.c_str()},
                         {"WAYLAND_SOCKET", c.passed ? passed_value.c_str() : nullptr},
                         {"XDG_RUNTIME_DIR", c.passed ? nullptr : c.runtime_dir.c_str()},
                         {"SDL_VIDEODRIVER", nullptr}};
    setup.input = "2\n";
    const int connected = c.passed ? ConnectedSocket(c.runtime_dir, c.socket) : -1;
    if (c.passed) {
      ASSERT_GE(connected, 0) << c.name;
      setup.passed.push_back({connected, kPassedSocket});
    }
    ProgramProcess program(TESMIROV_BINARY, setup);
    if (connected >= 0) close(connected);
    const std::string where =
        c.passed ? "passed in WAYLAND_SOCKET=" + passed_value : "at " + c.socket;
    if (c.x_display) {
      EXPECT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60)))
          << c.name << program.output() << program.error();
      EXPECT_NE(screen.FindByTitle(kProgramWindowTitle), kNoWindow) << c.name;
      EXPECT_EQ(program.error(), "") << c.name;
    } else {
      EXPECT_EQ(program.Finish(seconds(60)), 1) << c.name;
      EXPECT_EQ(program.error(), "Window creation failed\nGraph window: the Wayland compositor " +
                                     where + " did not answer within 5 seconds\n" +
                                     kNotInGraphicsMode)
          << c.name;
      EXPECT_EQ(ReportLines(program.output()), 0) << c.name;
    }
  }
}

// SDL_VIDEODRIVER=x11,wayland with an X display that cannot be opened: SDL
// goes on to its own Wayland driver, which gives the window no surface to
// draw on. The user is told on standard error at once, no box holds the run
// (SDL's showed one on the compositor, through zenity, and waited), and
// nothing the program started is left when it ends.
TEST(DisplayTest, FailureHoldsTheRunInNoBox) {
  ASSERT_EQ(prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  const StaleXDisplay stale;
  ASSERT_NE(stale.display(), "");
  std::vector<pid_t> known;
  for (const auto& child : Children()) known.push_back(child.first);
  ProgramSetup setup;
  setup.environment = {{"DISPLAY", stale.display().c_str()},
                       {"WAYLAND_DISPLAY", weston.socket().c_str()},
                       {"WAYLAND_SOCKET", nullptr},
                       {"XDG_RUNTIME_DIR", weston.runtime_dir().c_str()},
                       {"SDL_VIDEODRIVER", "x11,wayland"}};
  setup.input = "2\n";
  {
    ProgramProcess program(TESMIROV_BINARY, setup);
    EXPECT_EQ(program.Finish(seconds(30)), 1);
    const std::string& error = program.error();
    EXPECT_EQ(error.rfind("Window creation failed\nGraph window: ", 0), 0u) << error;
    EXPECT_EQ(std::count(error.begin(), error.end(), '\n'), 3) << error;
    EXPECT_TRUE(error.size() > kNotInGraphicsMode.size() &&
                error.compare(error.size() - kNotInGraphicsMode.size(), std::string::npos,
                              kNotInGraphicsMode) == 0)
        << error;
  }
  EXPECT_EQ(Leftovers(known), "");
}

// WAYLAND_SOCKET that passes no socket (the standard descriptors, one that is
// closed, no number) counts as no compositor: the window goes to the X
// display, standard output still reaches the test and stays the pipe it was,
// and nothing is said; with no X display the user is told.
TEST(DescriptorTest, WaylandSocketThatPassesNoSocket) {
  PrivateXServer x;
  ASSERT_TRUE(UseXServer(x));
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  const struct {
    const char* value;
    bool x_display;
  } kCases[] = {{"0", true},   {"1", true},  {"2", true}, {"77", true},
                {"one", true}, {"1x", true}, {"1", false}};
  for (const auto& c : kCases) {
    const std::string name = std::string("WAYLAND_SOCKET=") + c.value + (c.x_display ? ", X" : "");
    ProgramSetup setup;
    setup.environment = {{"DISPLAY", c.x_display ? x.display().c_str() : nullptr},
                         {"WAYLAND_DISPLAY", nullptr},
                         {"WAYLAND_SOCKET", c.value},
                         {"XDG_RUNTIME_DIR", nullptr},
                         {"SDL_VIDEODRIVER", nullptr}};
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    if (!c.x_display) {
      EXPECT_EQ(program.Finish(seconds(30)), 1) << name;
      EXPECT_EQ(program.error(),
                "Window creation failed\nGraph window: no display to show it on: DISPLAY and "
                "WAYLAND_DISPLAY are unset\n" +
                    kNotInGraphicsMode)
          << name;
      continue;
    }
    EXPECT_TRUE(program.ReadUntil(HasReportLines(2), seconds(60)))
        << name << ": " << program.output() << program.error();
    EXPECT_EQ(Link(program.pid(), STDOUT_FILENO).rfind("pipe:", 0), 0u) << name;
    EXPECT_EQ(Link(program.pid(), STDIN_FILENO).rfind("pipe:", 0), 0u) << name;
    EXPECT_NE(screen.FindByTitle(kProgramWindowTitle), kNoWindow) << name;
    EXPECT_EQ(program.error(), "") << name;
  }
}

// The same for a Wayland compositor that ends, named by WAYLAND_DISPLAY or
// connected and passed in WAYLAND_SOCKET: the line names it as it was named.
TEST(DisplayTest, WaylandCompositorEndsDuringTheRun) {
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  const std::string passed_value = std::to_string(kPassedSocket);
  for (const bool passed : {false, true}) {
    NestedWeston weston(x.display());
    ASSERT_TRUE(weston.running()) << weston.Log();
    ProgramSetup setup;
    setup.environment = OnlyWayland(weston);
    const int connected = passed ? ConnectedSocket(weston.runtime_dir(), weston.socket()) : -1;
    if (passed) {
      ASSERT_GE(connected, 0);
      setup.environment.emplace_back("WAYLAND_DISPLAY", nullptr);
      setup.environment.emplace_back("XDG_RUNTIME_DIR", nullptr);
      setup.environment.emplace_back("WAYLAND_SOCKET", passed_value.c_str());
      setup.passed.push_back({connected, kPassedSocket});
    }
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    if (connected >= 0) close(connected);
    const std::string name = passed ? "WAYLAND_SOCKET=" + passed_value : weston.socket();
    ASSERT_TRUE(program.ReadUntil(HasReportLines(2), seconds(60)))
        << name << ": " << program.output() << program.error();
    weston.Kill();
    int signal = 0;
    EXPECT_EQ(program.Finish(seconds(30), &signal), 1) << name << ": signal " << signal;
    EXPECT_EQ(signal, 0) << name;
    EXPECT_EQ(program.error(),
              "Graph window: lost the connection to Wayland display " + name + "\n");
    EXPECT_LT(ReportLines(program.output()), 100) << name;
  }
}

// With as few descriptors as `prlimit --nofile=5` leaves, libdecor has none to
// load its plugins with, nor the window any to catch libdecor's messages
// with: libdecor is not started, and what reaches standard error is the
// program's own failure and its cause.
TEST(DescriptorTest, TooFewDescriptorsForLibdecor) {
  // The sanitizers' runtime needs descriptors of its own: without them it
  // takes readable memory for unreadable, and reports what is not there.
  if (TESMIROV_SANITIZED) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  ProgramSetup setup;
  setup.environment = OnlyWayland(weston);
  setup.launcher = {"prlimit", "--nofile=5"};
  setup.input = "2\n";
  ProgramProcess program(TESMIROV_BINARY, setup);
  EXPECT_EQ(program.Finish(seconds(30)), 1);
  EXPECT_EQ(program.error(),
            "Window creation failed\nGraph window: no file descriptors left to start libdecor "
            "with\n" +
                kNotInGraphicsMode);
}

// A user who has no process but this one, its limit on processes and threads
// `threads`: where the tests run as root, whose limit the kernel does not
// enforce, the program runs as a user of its own.
std::vector<std::string> WithThreadLimit(int threads) {
  std::vector<std::string> launcher;
  if (geteuid() == 0) {
    launcher = {"setpriv", "--reuid=54321", "--regid=54321", "--clear-groups"};
  }
  launcher.insert(launcher.end(), {"prlimit", "--nproc=" + std::to_string(threads)});
  return launcher;
}

// No thread left for the window: the failure and its cause, status 1, never an
// uncaught exception; on X11 and on Wayland.
TEST(DescriptorTest, TooFewThreadsForTheWindow) {
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  const struct {
    const char* name;
    std::vector<std::pair<std::string, const char*>> environment;
  } kCases[] = {{"X11", OnlyX(x.display())}, {"Wayland", OnlyWayland(weston)}};
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = c.environment;
    setup.launcher = WithThreadLimit(1);
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    int signal = 0;
    EXPECT_EQ(program.Finish(seconds(30), &signal), 1) << c.name << ", signal " << signal;
    EXPECT_EQ(
        program.error(),
        "Window creation failed\nGraph window: too few threads or too little memory left: the "
        "window's thread "
        "cannot be started\n" +
            kNotInGraphicsMode)
        << c.name;
  }
}

// On Wayland the window needs a thread to bound its waits for the compositor,
// and libdecor's plugins a few for pango, which aborts the process without
// them: each limit named, status 1; with room for all, the run goes on. The
// program runs as a user of its own, who has no other process, and reaches
// the compositor's socket through a runtime directory it may enter.
TEST(DescriptorTest, TooFewThreadsOnWayland) {
  if (geteuid() != 0) GTEST_SKIP() << "needs a user of its own: run as root";
  // Under the address sanitizer a limit of 3 already stops the deadline's
  // thread, so the limits would name other causes than the program's own.
  if (TESMIROV_SANITIZED) GTEST_SKIP() << "the sanitizers change how many threads are left";
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  ASSERT_EQ(chmod(weston.runtime_dir().c_str(), 0711), 0);
  ASSERT_EQ(chmod((weston.runtime_dir() + "/" + weston.socket()).c_str(), 0777), 0);
  const std::string deadline =
      "too few threads or too little memory left: the thread that bounds the wait for the "
      "compositor at " +
      weston.socket() + " cannot be started";
  const std::string pango =
      "too few threads left for libdecor: pango, which draws the window's title, aborts without "
      "threads of its own";
  const struct {
    int threads;
    std::string cause;  // "": the run goes on
  } kCases[] = {{2, deadline}, {3, pango}, {4, pango}, {5, pango}, {8, ""}};
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = OnlyWayland(weston);
    setup.launcher = WithThreadLimit(c.threads);
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    if (c.cause.empty()) {
      EXPECT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60)))
          << c.threads << ": " << program.output() << program.error();
      EXPECT_EQ(program.error(), "") << c.threads;
      continue;
    }
    int signal = 0;
    EXPECT_EQ(program.Finish(seconds(30), &signal), 1) << c.threads << ", signal " << signal;
    EXPECT_EQ(program.error(),
              "Window creation failed\nGraph window: " + c.cause + "\n" + kNotInGraphicsMode)
        << c.threads;
  }
}

// Under a limit on its address space (ulimit -v, prlimit --as) that leaves
// too little for fontconfig's and pango's start, which libdecor's plugin
// brings in on Wayland, the window is not made: named, status 1, where
// fontconfig would crash (64 and 96 MiB). With room, on Wayland and on X11,
// the run goes on. (Nearer the check's bound, what fontconfig and GLib do
// depends on where glibc's arenas fall: no case is taken there.)
TEST(DescriptorTest, TooLittleAddressSpace) {
  if (TESMIROV_SANITIZED) GTEST_SKIP() << "the sanitizers reserve address space of their own";
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  NestedWeston weston(x.display());
  ASSERT_TRUE(weston.running()) << weston.Log();
  const std::string cause =
      "too little address space left for libdecor: fontconfig and pango, which draw the window's "
      "title, crash or abort without it";
  const struct {
    const char* name;
    std::vector<std::pair<std::string, const char*>> environment;
    int mebibytes;
    std::string cause;  // "": the run goes on
  } kCases[] = {{"Wayland", OnlyWayland(weston), 64, cause},
                {"Wayland", OnlyWayland(weston), 96, cause},
                {"Wayland", OnlyWayland(weston), 512, ""},
                {"X11", OnlyX(x.display()), 64, ""}};
  for (const auto& c : kCases) {
    const std::string name = std::string(c.name) + " at " + std::to_string(c.mebibytes) + " MiB";
    ProgramSetup setup;
    setup.environment = c.environment;
    setup.launcher = {"prlimit", "--as=" + std::to_string(c.mebibytes << 20)};
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    if (c.cause.empty()) {
      EXPECT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60)))
          << name << ": " << program.output() << program.error();
      EXPECT_EQ(program.error(), "") << name;
      continue;
    }
    int signal = 0;
    EXPECT_EQ(program.Finish(seconds(30), &signal), 1) << name << ", signal " << signal;
    EXPECT_EQ(program.error(),
              "Window creation failed\nGraph window: " + c.cause + "\n" + kNotInGraphicsMode)
        << name;
  }
}

// With as few descriptors as `prlimit --nofile=4` or 5 leaves, the X display
// cannot be opened, by us or by SDL (two connections of its own): named as
// such.
TEST(DescriptorTest, TooFewDescriptorsForX) {
  if (TESMIROV_SANITIZED) GTEST_SKIP() << "the sanitizers need descriptors of their own";
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  for (const char* limit : {"--nofile=4", "--nofile=5"}) {
    ProgramSetup setup;
    setup.environment = OnlyX(x.display());
    setup.launcher = {"prlimit", limit};
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    EXPECT_EQ(program.Finish(seconds(30)), 1) << limit;
    EXPECT_EQ(program.error(),
              "Window creation failed\nGraph window: no file descriptors left to open the X "
              "display " +
                  x.display() + " with\n" + kNotInGraphicsMode)
        << limit;
  }
}

// Started with standard error closed, the program keeps /dev/null there, so
// the display connection cannot take descriptor 2.
TEST(DescriptorTest, ClosedStandardErrorLeadsToDevNull) {
  PrivateXServer x;
  ASSERT_NE(x.display(), "");
  ProgramSetup setup;
  setup.environment = OnlyX(x.display());
  setup.input = "2\n";
  setup.error = Stream::kClosed;
  ProgramProcess program(TESMIROV_BINARY, setup);
  ASSERT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60))) << program.output();
  EXPECT_EQ(Link(program.pid(), STDERR_FILENO), "/dev/null");
  EXPECT_EQ(Link(program.pid(), STDIN_FILENO).rfind("pipe:", 0), 0u);
}

// Where standard output cannot take the run-time error report, it goes to
// standard error; the exit status is the error number all the same. With
// output full the banner fails first (error 101); with output closed the
// banner goes to /dev/null and the answer fails (error 106).
TEST(DescriptorTest, ReportGoesToStandardErrorWhenOutputCannotTakeIt) {
  const struct {
    const char* output;  // "" = closed
    int status;
  } kCases[] = {{"/dev/full", 101}, {"", 106}};
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = OnlyX(":0");
    setup.input = "abc\n";
    setup.output = Stream::kClosed;
    setup.output_file = c.output;
    ProgramProcess program(TESMIROV_BINARY, setup);
    EXPECT_EQ(program.Finish(seconds(20)), c.status) << c.output;
    const std::string want = "Runtime error " + std::to_string(c.status) + " at $";
    EXPECT_EQ(program.error().rfind(want, 0), 0u) << c.output << ": " << program.error();
    const std::string& error = program.error();
    EXPECT_TRUE(error.size() > 4 && error.compare(error.size() - 4, 4, "\r\n\r\n") == 0)
        << c.output << ": the report ends with an empty line";
  }
}

// A session that names a Wayland compositor beside its X display, where no
// compositor answers: the window goes to the X display, and nothing is said
// of the compositor that was not there.
TEST(DisplayTest, WaylandSessionWithoutCompositorFallsBackToX11) {
  PrivateXServer x;
  ASSERT_TRUE(UseXServer(x));
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  char dir[] = "/tmp/tesmirov-runtime.XXXXXX";
  ASSERT_NE(mkdtemp(dir), nullptr);
  const struct {
    const char* runtime_dir;  // nullptr: unset
    const char* name;
  } kCases[] = {{dir, "no socket in the runtime directory"}, {nullptr, "no runtime directory"}};
  for (const auto& c : kCases) {
    ProgramSetup setup;
    setup.environment = {{"DISPLAY", x.display().c_str()},
                         {"WAYLAND_DISPLAY", "wayland-0"},
                         {"XDG_RUNTIME_DIR", c.runtime_dir},
                         {"SDL_VIDEODRIVER", nullptr}};
    setup.input = "2\n";
    ProgramProcess program(TESMIROV_BINARY, setup);
    EXPECT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60)))
        << c.name << program.output() << program.error();
    EXPECT_NE(screen.FindByTitle(kProgramWindowTitle), kNoWindow) << c.name;
    EXPECT_EQ(program.error(), "") << c.name;
  }
  rmdir(dir);
}

// The window on every default visual an X server offers: the frames reach the
// screen exactly where it can show the palette (8-bit PseudoColor, through
// the window's own colormap, which the test installs as a window manager does
// for the window with the focus; TrueColor at 24 and 30 bits; DirectColor at
// 24 bits, through ramps of its own), and with each colour the visual's
// nearest at 16 bits. Nothing goes to standard error.
TEST(DisplayTest, FramesOnEveryDefaultVisual) {
  const struct {
    const char* visual;
    int depth;
    std::vector<std::string> options;
  } kCases[] = {{"PseudoColor 8", 8, {}},
                {"TrueColor 16", 16, {}},
                {"TrueColor 24", 24, {}},
                {"TrueColor 30", 30, {}},
                {"DirectColor 24", 24, {"-cc", "5"}}};
  for (const auto& c : kCases) {
    PrivateXServer x(1080, 1920, c.depth, c.options);
    ASSERT_TRUE(UseXServer(x)) << c.visual;
    XConnection screen;
    ASSERT_NE(screen.display(), nullptr) << c.visual;
    ProgramProcess program(TESMIROV_BINARY, AnsweringTwo(OnlyX(x.display())));
    ASSERT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60)))
        << c.visual << ": " << program.output() << program.error();
    const XWindowId window = screen.FindByTitle(kProgramWindowTitle);
    ASSERT_NE(window, kNoWindow) << c.visual;
    screen.InstallColormapOf(window);
    const FrameOnScreen found = AwaitExactFrame(program, screen, 1920, 1080,
                                                [&](Rgb colour) { return screen.Nearest(colour); });
    EXPECT_GE(found.x, 0) << c.visual << ": frame not found on the screen";
    EXPECT_EQ(found.differences, 0) << c.visual << ", frame " << found.zoom;
    EXPECT_EQ(program.error(), "") << c.visual;
  }
}

// The window on the second screen of a server, where DISPLAY names it: the
// frames reach that screen exactly.
TEST(DisplayTest, SecondXScreen) {
  PrivateXServer x(768, 1024, 24, {"-screen", "1", "1920x1080x24"});
  ASSERT_NE(x.display(), "");
  const std::string second = x.display() + ".1";
  setenv("DISPLAY", second.c_str(), 1);
  XConnection screen;
  ASSERT_NE(screen.display(), nullptr);
  ProgramSetup setup;
  setup.environment = OnlyX(second);
  setup.input = "2\n";
  ProgramProcess program(TESMIROV_BINARY, setup);
  ASSERT_TRUE(program.ReadUntil(HasReportLines(1), seconds(60)))
      << program.output() << program.error();
  ASSERT_NE(screen.FindByTitle(kProgramWindowTitle), kNoWindow) << "on screen 1";
  const FrameOnScreen found = AwaitExactFrame(program, screen, 1920, 1080);
  EXPECT_GE(found.x, 0) << "frame not found on screen 1";
  EXPECT_EQ(found.differences, 0) << "frame " << found.zoom;
  EXPECT_EQ(program.error(), "");
}

}  // namespace
