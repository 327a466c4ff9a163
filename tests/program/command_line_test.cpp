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
// when one is named, else to `out`.
// TESMIROV_EVALUATOR is set to `evaluator` when one is named, else unset.
Outcome RunProgram(const std::vector<std::string>& arguments, const std::string& out_path = "",
                   const char* evaluator = nullptr, Stream out = Stream::kPipe) {
  ProgramSetup setup;
  setup.arguments = arguments;
  setup.environment = {{"DISPLAY", nullptr},
                       {"WAYLAND_DISPLAY", nullptr},
                       {"SDL_VIDEODRIVER", nullptr},
                       {"TESMIROV_EVALUATOR", evaluator}};
  setup.input = "2\n";
  setup.output_file = out_path;
  setup.output = out;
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
      {{"--help"}, 0, "Usage: tesmirov [--help | --version | --evaluators]\n", ""},
      {{"--version"}, 0, "tesmirov " TESMIROV_VERSION "\n", ""},
      {{"--frobnicate"}, 2, "", "tesmirov: unrecognized argument '--frobnicate'\n" + kHint},
      {{"-h"}, 2, "", "tesmirov: unrecognized argument '-h'\n" + kHint},
      {{""}, 2, "", "tesmirov: unrecognized argument ''\n" + kHint},
      {{"2"}, 2, "", "tesmirov: unrecognized argument '2'\n" + kHint},
      {{"--help", "--version"}, 2, "", "tesmirov: unrecognized argument '--version'\n" + kHint},
      {{"--version", "extra"}, 2, "", "tesmirov: unrecognized argument 'extra'\n" + kHint},
      {{"extra", "--help"}, 2, "", "tesmirov: unrecognized argument 'extra'\n" + kHint},
      {{"--evaluators", "x87"}, 2, "", "tesmirov: unrecognized argument 'x87'\n" + kHint},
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

// An argument it does not take comes back escaped, as a forced evaluator's
// name does: it can neither start a line of its own nor send the terminal a
// command.
TEST(CommandLineTest, UnknownArgumentIsShownEscaped) {
  const struct {
    const char* argument;
    const char* shown;
  } kCases[] = {
      {"x\ntesmirov: forged line", "x\\x0Atesmirov: forged line"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"tab\there\r", "tab\\x09here\\x0D"},
      {"\23331m", "\\x9B31m"},
      {"\302\23331m", "\\xC2\\x9B31m"},
      {"back\\x0A", "back\\\\x0A"},
      {"--help\x7f", "--help\\x7F"},
  };
  for (const auto& c : kCases) {
    const Outcome run = RunProgram({c.argument});
    EXPECT_EQ(run.status, 2) << c.shown;
    EXPECT_EQ(run.err, std::string("tesmirov: unrecognized argument '") + c.shown + "'\n" + kHint)
        << c.shown;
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
        "\n  0    ", "\n  1    ", "\n  2    ", "\n  101  ", "\n  106  ", "--evaluators",
        "TESMIROV_EVALUATOR"}) {
    EXPECT_NE(run.out.find(text), std::string::npos) << text;
  }
}

// Output nobody can take, full or closed: the program says so and ends with
// the write error's status rather than success.
TEST(CommandLineTest, UnwritableOutput) {
  for (const char* option : {"--help", "--version", "--evaluators"}) {
    for (const bool closed : {false, true}) {
      const Outcome run = closed ? RunProgram({option}, "", nullptr, Stream::kClosed)
                                 : RunProgram({option}, "/dev/full");
      EXPECT_EQ(run.status, 101) << option << (closed ? " closed" : " full");
      EXPECT_EQ(run.err, "tesmirov: cannot write to standard output\n")
          << option << (closed ? " closed" : " full");
    }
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

// --evaluators times the evaluators this CPU runs and names the one that
// draws, the fastest; the environment can force another.
TEST(CommandLineTest, EvaluatorsReport) {
  const Outcome measured = RunProgram({"--evaluators"});
  EXPECT_EQ(measured.status, 0);
  EXPECT_EQ(measured.err, "");
  size_t draws = 0;
  for (size_t at = measured.out.find("draws"); at != std::string::npos;
       at = measured.out.find("draws", at + 1)) {
    ++draws;
  }
  EXPECT_EQ(draws, 1u) << measured.out;
  for (const char* text : {"x87", "integer", " ms", "Measured in "}) {
    EXPECT_NE(measured.out.find(text), std::string::npos) << text << " in " << measured.out;
  }
  const Outcome forced = RunProgram({"--evaluators"}, "", "integer");
  EXPECT_EQ(forced.status, 0);
  EXPECT_EQ(forced.out,
            "TESMIROV_EVALUATOR=integer: integer draws (integer arithmetic), not measured\n");
}

// A name this CPU has no evaluator for ends the program before the banner,
// with one line naming those it has, whatever the arguments ask for.
TEST(CommandLineTest, UnknownEvaluatorIsRefused) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{}, std::vector<std::string>{"--evaluators"}}) {
    const Outcome run = RunProgram(arguments, "", "x86");
    EXPECT_EQ(run.status, 2);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(run.err.rfind("tesmirov: TESMIROV_EVALUATOR=x86 is not an evaluator this CPU runs; "
                            "it runs: ",
                            0),
              0u)
        << run.err;
    EXPECT_NE(run.err.find("integer\n"), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
  }
  // The name comes back escaped: it can neither start a line of its own nor
  // send the terminal a command.
  const struct {
    const char* name;
    const char* shown;
  } kHostileNames[] = {
      {"x86\ntesmirov: forged line", "x86\\x0Atesmirov: forged line"},
      {"\x1b[2J\x1b]0;title\x07", "\\x1B[2J\\x1B]0;title\\x07"},
      {"tab\there\r", "tab\\x09here\\x0D"},
      {"\23331m", "\\x9B31m"},           // CSI as one C1 byte (octal 233)
      {"\302\23331m", "\\xC2\\x9B31m"},  // and in UTF-8
      {"back\\x0A", "back\\\\x0A"},      // a backslash cannot pass for an escape
      {"\x7f", "\\x7F"},
  };
  for (const auto& c : kHostileNames) {
    const Outcome run = RunProgram({}, "", c.name);
    EXPECT_EQ(run.status, 2) << c.shown;
    EXPECT_EQ(run.err.rfind(std::string("tesmirov: TESMIROV_EVALUATOR=") + c.shown +
                                " is not an evaluator this CPU runs; it runs: ",
                            0),
              0u)
        << run.err;
    EXPECT_EQ(run.err.find('\n'), run.err.size() - 1) << "one line: " << run.err;
    for (const char control : {'\x1b', '\r', '\t', '\x07', '\x7f', '\x9b'}) {
      EXPECT_EQ(run.err.find(control), std::string::npos) << c.shown;
    }
  }
  // A forced evaluator the CPU runs changes nothing in the dialogue.
  const Outcome forced = RunProgram({}, "", "integer");
  EXPECT_EQ(forced.status, 1);
  EXPECT_EQ(forced.out, kBannerAndPrompt);
}

}  // namespace
