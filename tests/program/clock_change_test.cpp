// The real program under Debian's libfaketime while the local time changes in
// the middle of a frame: daylight saving time ending, the clock stepped back
// and forward. The window goes to SDL's dummy driver, so no display is needed.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "tests/support/program_process.h"
#include "tests/support/wait_until.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;
using std::chrono::seconds;

// The slowest evaluator draws each of the first frames in a good part of a
// second, time enough to stop the program inside one.
constexpr char kSlowEvaluator[] = "integer";

// How much CPU time the program spends after a report line before its next
// frame is surely drawing: the readings of the clocks that open the frame
// take microseconds.
constexpr std::chrono::nanoseconds kIntoTheFrame = milliseconds(5);

// The program with a clock offset from the machine's by the number of seconds
// in `offset_file` (re-read at every reading, so the test can step it), the
// steady clock left as it is, and `answer` (0: every pixel). libfaketime
// 0.9.10 then fails the pause's sleep until a time of the monotonic clock
// (EINVAL): the pause sleeps what is left of it in relative sleeps instead.
ProgramSetup UnderFaketime(const std::string& offset_file, const char* time_zone,
                           const char* answer = "0\n") {
  ProgramSetup setup;
  setup.input = answer;
  // The address sanitizer's runtime wants to come first; the library it
  // shares the start with only reads clocks.
  static const std::string asan_options = [] {
    const char* options = std::getenv("ASAN_OPTIONS");
    return std::string(options != nullptr ? options : "") + ":verify_asan_link_order=0";
  }();
  setup.environment = {{"LD_PRELOAD", TESMIROV_LIBFAKETIME},
                       {"FAKETIME", nullptr},
                       {"FAKETIME_TIMESTAMP_FILE", offset_file.c_str()},
                       {"FAKETIME_NO_CACHE", "1"},
                       {"DONT_FAKE_MONOTONIC", "1"},
                       {"TZ", time_zone},
                       {"ASAN_OPTIONS", asan_options.c_str()},
                       {"TESMIROV_EVALUATOR", kSlowEvaluator},
                       {"SDL_VIDEODRIVER", "dummy"},
                       {"DISPLAY", nullptr},
                       {"WAYLAND_DISPLAY", nullptr},
                       {"WAYLAND_SOCKET", nullptr}};
  return setup;
}

void WriteOffset(const std::string& file, long long seconds) {
  std::ofstream out(file, std::ios::trunc);
  out << (seconds < 0 ? "" : "+") << seconds << "\n";
  ASSERT_TRUE(out.flush()) << file;
}

// A field of /proc/PID/task/PID/FILE (the program's main thread): the first
// field of `schedstat` is its time on a CPU in nanoseconds; of `stat`, the
// one after the name in parentheses is its state.
std::string MainThreadFile(pid_t pid, const std::string& file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/" + file);
  std::string text;
  std::getline(in, text);
  return text;
}

long long CpuNanoseconds(pid_t pid) { return std::atoll(MainThreadFile(pid, "schedstat").c_str()); }

char State(pid_t pid) {
  const std::string stat = MainThreadFile(pid, "stat");
  const size_t name_end = stat.rfind(')');
  return name_end != std::string::npos && name_end + 2 < stat.size() ? stat[name_end + 2] : '?';
}

// The report lines' times, in hundredths.
std::vector<long> Times(const std::string& output) {
  std::vector<long> times;
  const std::regex line("narysowano w: ([0-9]+)\\.([0-9]{2})\r\n");
  for (std::sregex_iterator it(output.begin(), output.end(), line), end; it != end; ++it) {
    times.push_back(std::stol((*it)[1]) * 100 + std::stol((*it)[2]));
  }
  return times;
}

// A frame the program was stopped in (SIGSTOP) while drawing it.
struct StoppedFrame {
  int number = 0;             // 0: none was caught in time
  Clock::time_point stopped;  // by then the frame had begun
};

// Stops the program while it draws a frame after frame `after`, before
// `deadline`: once a report line has come, waits until the program has spent
// kIntoTheFrame on a CPU since, stops it, and checks that the frame's line
// has not come yet (output to a pipe is there as soon as it is written);
// where it has, lets it go on and tries the next frame.
StoppedFrame StopInFrame(ProgramProcess& program, int after,
                         std::chrono::system_clock::time_point deadline) {
  const auto lines = [&program] { return static_cast<int>(Times(program.output()).size()); };
  for (int done = after; std::chrono::system_clock::now() < deadline; done = lines()) {
    if (!program.ReadUntil([&](const std::string&) { return lines() >= done; }, seconds(60))) {
      return {};
    }
    const long long cpu_at_line = CpuNanoseconds(program.pid());
    const bool drawing = WaitUntil(
        [&] { return CpuNanoseconds(program.pid()) - cpu_at_line >= kIntoTheFrame.count(); },
        milliseconds(30'000));
    if (!drawing || std::chrono::system_clock::now() >= deadline) return {};
    program.Signal(SIGSTOP);
    if (!WaitUntil([&] { return State(program.pid()) == 'T'; })) return {};
    const auto stopped = Clock::now();
    // All it wrote before it stopped: nothing more comes.
    program.ReadUntil([](const std::string&) { return false; }, milliseconds(50));
    if (lines() == done) return {done + 1, stopped};
    program.Signal(SIGCONT);
  }
  return {};
}

// Lets the stopped program go on and waits for the line of its frame;
// returns that line's time, or -1 when it did not come.
long ResumeAndTime(ProgramProcess& program, const StoppedFrame& frame) {
  program.Signal(SIGCONT);
  const bool line_came = program.ReadUntil(
      [&frame](const std::string& out) {
        return static_cast<int>(Times(out).size()) >= frame.number;
      },
      seconds(60));
  return line_came ? Times(program.output())[frame.number - 1] : -1;
}

std::string OffsetFile(const char* name) {
  return ::testing::TempDir() + "tesmirov-" + name + "-" + std::to_string(getpid());
}

// In Warsaw on 2026-10-25 at 01:00:00 UTC the clocks go back from 03:00 CEST
// to 02:00 CET. The program's clock starts a few seconds before; the test
// stops the program inside a frame, keeps it stopped until the program's
// clock has passed the change, and lets it finish the frame: the frame took
// about as long as it was stopped, not a day less an hour.
TEST(ClockChangeTest, DaylightSavingTimeEndsDuringAFrame) {
  const auto change = std::chrono::system_clock::time_point(seconds(1'792'890'000));
  const auto lead = seconds(6);
  const auto now = std::chrono::system_clock::now();
  const auto offset = std::chrono::duration_cast<seconds>(change - lead - now);
  // The machine's time at which the program's clock passes the change.
  const auto change_here = change - offset;
  const std::string offset_file = OffsetFile("dst");
  WriteOffset(offset_file, offset.count());

  const auto started = Clock::now();
  ProgramProcess program(TESMIROV_BINARY, UnderFaketime(offset_file, "Europe/Warsaw"));
  const StoppedFrame frame = StopInFrame(program, 1, change_here - milliseconds(500));
  ASSERT_NE(frame.number, 0) << "no frame caught before the change\n" << program.output();
  std::this_thread::sleep_until(change_here + milliseconds(300));  // the change itself
  const auto resumed = Clock::now();
  const long time = ResumeAndTime(program, frame);
  const auto line_came = Clock::now();
  unlink(offset_file.c_str());

  const long held = std::chrono::duration_cast<milliseconds>(resumed - frame.stopped).count() / 10;
  const long at_most = std::chrono::duration_cast<milliseconds>(line_came - started).count() / 10;
  EXPECT_GE(time, held) << "frame " << frame.number << ":\n" << program.output();
  EXPECT_LE(time, at_most) << "frame " << frame.number << ":\n" << program.output();
  for (const long earlier : Times(program.output())) EXPECT_LE(earlier, at_most);
  EXPECT_EQ(program.error(), "") << "libfaketime preloaded without a word";
}

// The clock stepped while the program draws a frame: the frame's line gives
// the time the frame took, not that time with the step added.
TEST(ClockChangeTest, ClockSteppedDuringAFrame) {
  const struct { long long step_seconds; } kCases[] = {{-5}, {15}};
  for (const auto& c : kCases) {
    const std::string offset_file = OffsetFile("step");
    WriteOffset(offset_file, 0);
    const auto started = Clock::now();
    ProgramProcess program(TESMIROV_BINARY, UnderFaketime(offset_file, "UTC"));
    const StoppedFrame frame =
        StopInFrame(program, 1, std::chrono::system_clock::now() + seconds(60));
    ASSERT_NE(frame.number, 0) << "step " << c.step_seconds << ": no frame caught\n"
                               << program.output();
    WriteOffset(offset_file, c.step_seconds);
    const long time = ResumeAndTime(program, frame);
    const auto line_came = Clock::now();
    unlink(offset_file.c_str());

    const long at_most = std::chrono::duration_cast<milliseconds>(line_came - started).count() / 10;
    EXPECT_GE(time, 0) << "step " << c.step_seconds << ", frame " << frame.number;
    EXPECT_LE(time, at_most) << "step " << c.step_seconds << ", frame " << frame.number << ":\n"
                             << program.output();
    EXPECT_EQ(program.error(), "") << "libfaketime preloaded without a word";
  }
}

// The pause after each frame lasts its second under libfaketime too. Answer 2
// draws each frame in a small part of a second: from the first report line
// to the fifth there are four frames, and four pauses. (The arrival of the
// first line may lag its writing by a little on a loaded machine: hence the
// half second below the four.)
TEST(ClockChangeTest, PausesLastTheirSecond) {
  const std::string offset_file = OffsetFile("pause");
  WriteOffset(offset_file, 0);
  ProgramProcess program(TESMIROV_BINARY, UnderFaketime(offset_file, "UTC", "2\n"));
  const auto lines = [](int count) {
    return [count](const std::string& out) { return static_cast<int>(Times(out).size()) >= count; };
  };
  ASSERT_TRUE(program.ReadUntil(lines(1), seconds(60))) << program.output() << program.error();
  const auto first = Clock::now();
  ASSERT_TRUE(program.ReadUntil(lines(5), seconds(60))) << program.output() << program.error();
  const auto fifth = Clock::now();
  unlink(offset_file.c_str());
  EXPECT_GE(fifth - first, milliseconds(3500)) << program.output();
  EXPECT_EQ(program.error(), "") << "libfaketime preloaded without a word";
}

}  // namespace
