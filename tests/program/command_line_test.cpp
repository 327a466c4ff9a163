// The real program's command line. Each case runs the binary with no display
// at all (DISPLAY, WAYLAND_DISPLAY and SDL_VIDEODRIVER unset) and the answer
// "2" waiting on its input: a program that went on to open its window would
// end with status 1 and "Window creation failed", as the run without
// arguments shows.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/support/banner_text.h"
#include "tests/support/program_process.h"

namespace {

struct Outcome {
  int status = -1;  // the exit status, or -1 when it died or did not end
  std::string out;
  std::string err;
};

// Runs the program with `arguments`; its standard output goes to `out_path`
// when one is named.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& out_path = "") {
  ProgramSetup setup;
  setup.arguments = arguments;
  setup.environment = {
      {"DISPLAY", nullptr}, {"WAYLAND_DISPLAY", nullptr}, {"SDL_VIDEODRIVER", nullptr}};
  setup.input = "2\n";
  setup.output_file = out_path;
  ProgramProcess program(TESMIROV_BINARY, setup);
  Outcome outcome;
  outcome.status = program.Finish(std::chrono::seconds(10));
  outcome.out = program.output();
  outcome.err = program.error();
  return outcome;
}

const std::string kHint = "Try 'tesmirov --help' for more information.\n";

TEST(CommandLineTest, Arguments) {
  const struct {
    std::vector<std::string> arguments;
    int status;
    std::string out;  // exactly, or, for --help, what it starts with
    std::string err;
  } kCases[] = {
      {{"--help"}, 0, "Usage: tesmirov [--help | --version]\n", ""},
      {{"--version"}, 0, "tesmirov " TESMIROV_VERSION "\n", ""},
      {{"--frobnicate"}, 2, "", "tesmirov: unrecognized argument '--frobnicate'\n" + kHint},
      {{"-h"}, 2, "", "tesmirov: unrecognized argument '-h'\n" + kHint},
      {{""}, 2, "", "tesmirov: unrecognized argument ''\n" + kHint},
      {{"2"}, 2, "", "tesmirov: unrecognized argument '2'\n" + kHint},
      {{"--help", "--version"}, 2, "", "tesmirov: unrecognized argument '--version'\n" + kHint},
      {{"--version", "extra"}, 2, "", "tesmirov: unrecognized argument 'extra'\n" + kHint},
      {{"extra", "--help"}, 2, "", "tesmirov: unrecognized argument 'extra'\n" + kHint},
  };
  for (const auto& c : kCases) {
    const std::string name = ::testing::PrintToString(c.arguments);
    const Outcome run = RunProgram(c.arguments);
    EXPECT_EQ(run.status, c.status) << name;
    EXPECT_EQ(run.err, c.err) << name;
    if (c.arguments[0] == "--help") {
      EXPECT_EQ(run.out.rfind(c.out, 0), 0u) << name << run.out;
    } else {
      EXPECT_EQ(run.out, c.out) << name;
    }
  }
}

// The usage text says what the question's answers mean, what the program needs
// and how it ends.
TEST(CommandLineTest, HelpTellsTheQuestionTheDisplayAndTheStatuses) {
  const Outcome run = RunProgram({"--help"});
  ASSERT_EQ(run.status, 0);
  for (const char* text :
       {"optymalizacja [1-slabo,2-mocno,inny - brak]:", "1 to draw one pixel in four",
        "2 to draw one pixel in sixteen", "other number to draw every pixel", "X11 or Wayland",
        "\n  0    ", "\n  1    ", "\n  2    ", "\n  101  ", "\n  106  "}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
}

// Output nobody can take: the program says so and ends with the write error's
// status rather than success.
TEST(CommandLineTest, UnwritableOutput) {
  for (const char* option : {"--help", "--version"}) {
    const Outcome run = RunProgram({option}, "/dev/full");
    EXPECT_EQ(run.status, 101) << option;
    EXPECT_EQ(run.err, "tesmirov: cannot write to standard output\n") << option;
  }
}

// Without arguments nothing changes: the dialogue, then the attempt to open the
// window, which fails here. This is what every case above would show had it
// gone on to the window.
TEST(CommandLineTest, NoArgumentsRunsTheDialogue) {
  const Outcome run = RunProgram({});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.out, kBannerAndPrompt);
  EXPECT_NE(run.err.find("Window creation failed"), std::string::npos) << run.err;
}

}  // namespace
