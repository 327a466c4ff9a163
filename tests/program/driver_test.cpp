// The run against stand-ins: an in-memory graphics surface, a console of
// strings, clocks that move only when the run draws or pauses, and a
// recording of every step in order.
#include "program/driver.h"

#include <gtest/gtest.h>

#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "platform/graph/graph.h"
#include "program/frame_timing.h"
#include "program/runtime_error.h"
#include "tests/support/banner_text.h"

namespace {

constexpr int kSurfaceWidth = 64;
constexpr int kSurfaceHeight = 32;

std::vector<std::string>* g_events = nullptr;

void Record(const std::string& event) { g_events->push_back(event); }

bool WindowOpen() { return GetMaxX() == kSurfaceWidth - 1; }

// Console output that records each flushed piece of text as one step, and
// refuses the flush numbered `fail_at` (1 is the first), as a broken output
// would.
class ConsoleRecorder : public std::streambuf {
 public:
  explicit ConsoleRecorder(int fail_at) : fail_at_(fail_at) {}
  std::string all;

 protected:
  int_type overflow(int_type c) override {
    pending_ += traits_type::to_char_type(c);
    return c;
  }
  int sync() override {
    if (++flushes_ == fail_at_) return -1;
    Record("out " + pending_);
    all += pending_;
    pending_.clear();
    return 0;
  }

 private:
  const int fail_at_;
  int flushes_ = 0;
  std::string pending_;
};

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_events = &events_;
    UseMemoryGraph(kSurfaceWidth, kSurfaceHeight);
  }
  void TearDown() override {
    CloseGraph();
    g_events = nullptr;
  }

  // Runs with `answer` typed; the time of day starts ten seconds before
  // midnight, the steady clock beside it at 0. Drawing frame z takes 3 z
  // hundredths and a pause its full length, on both clocks.
  int Run(const std::string& answer, int fail_at = 0) {
    std::istringstream input(answer);
    ConsoleRecorder recorder(fail_at);
    std::ostream output(&recorder);
    int32_t now = kHundredthsPerDay - 1000;
    int64_t steady = 0;
    auto advance = [&now, &steady](int32_t hundredths) {
      now = (now + hundredths) % kHundredthsPerDay;
      steady += hundredths;
    };
    const RunPlatform platform{
        input,
        output,
        [&output] {
          Record(WindowOpen() ? "clear, window open" : "clear");
          output << "<clear>";
        },
        [&now, &steady] {
          Record("clock");
          const ClockReading time_of_day{
              static_cast<uint16_t>(now / 360000), static_cast<uint16_t>(now / 6000 % 60),
              static_cast<uint16_t>(now / 100 % 60), static_cast<uint16_t>(now % 100)};
          return ClockPair{time_of_day, steady * 10'000'000};
        },
        [&advance](int milliseconds) {
          Record("pause " + std::to_string(milliseconds) + (WindowOpen() ? ", window open" : ""));
          advance(milliseconds / 10);
        },
        [&advance](int16_t zoom, SamplingMode mode) {
          Record("render " + std::to_string(zoom) + " mode " + std::to_string(mode) +
                 (WindowOpen() ? ", window open" : ""));
          PlotPoint(0, 0, static_cast<uint16_t>(zoom));
          advance(3 * zoom);
        },
        +[](int number) {
          Record("run-time error " + std::to_string(number) +
                 (WindowOpen() ? ", window open" : ""));
        },
    };
    const int status = RunTesmirov(platform);
    output_ = recorder.all;
    return status;
  }

  std::vector<std::string> events_;
  std::string output_;
};

TEST_F(DriverTest, FullRun) {
  EXPECT_EQ(Run("\n   2 and the rest\n"), 0);

  std::vector<std::string> want = {"out " + kBannerAndPrompt, "clear, window open", "out <clear>"};
  for (int zoom = 1; zoom <= 100; ++zoom) {
    want.push_back("clock");
    want.push_back("render " + std::to_string(zoom) + " mode 2, window open");
    want.push_back("clock");
    want.push_back("out " + ReportLine(3 * zoom));
    want.push_back("pause 1000, window open");
  }
  EXPECT_EQ(events_, want);
  EXPECT_FALSE(WindowOpen()) << "the window is closed at the end";
  EXPECT_EQ(GetMaxX(), -1);
}

TEST_F(DriverTest, UnreadableAnswer) {
  for (const char* answer : {"abc\n", "1.5\n", "2x\n", "-\n", "2147483648\n", "", "\n \n"}) {
    events_.clear();
    EXPECT_EQ(Run(answer), kInvalidNumber) << answer;
    const std::vector<std::string> want = {"out " + kBannerAndPrompt, "run-time error 106"};
    EXPECT_EQ(events_, want) << answer;
    EXPECT_EQ(output_, kBannerAndPrompt) << answer;
    EXPECT_EQ(GetMaxX(), -1) << "no window for " << answer;
  }
}

// A refused write stops the run at that point: nothing is drawn or paused
// after it.
TEST_F(DriverTest, FailedWrite) {
  const struct {
    int fail_at;  // 1: banner and prompt, 2: the clear, 2 + z: frame z's line
    int want_renders;
    int want_pauses;
    const char* want_last;
  } kCases[] = {
      {1, 0, 0, "run-time error 101"},
      {2, 0, 0, "run-time error 101, window open"},
      {5, 3, 2, "run-time error 101, window open"},
      {102, 100, 99, "run-time error 101, window open"},
  };
  for (const auto& c : kCases) {
    events_.clear();
    EXPECT_EQ(Run("1\n", c.fail_at), kWriteError) << c.fail_at;
    int renders = 0, pauses = 0;
    for (const std::string& event : events_) {
      renders += event.rfind("render ", 0) == 0;
      pauses += event.rfind("pause ", 0) == 0;
    }
    EXPECT_EQ(renders, c.want_renders) << c.fail_at;
    EXPECT_EQ(pauses, c.want_pauses) << c.fail_at;
    ASSERT_FALSE(events_.empty());
    EXPECT_EQ(events_.back(), c.want_last) << c.fail_at;
    CloseGraph();
  }
}

}  // namespace
