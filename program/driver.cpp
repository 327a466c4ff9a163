// The run, step by step. Every piece of text is flushed and checked as soon as
// it is written, so the user sees it at once and a broken output ends the run.
#include "program/driver.h"

#include <optional>
#include <string_view>

#include "platform/graph/graph.h"
#include "program/answer_reader.h"
#include "program/frame_timing.h"
#include "program/runtime_error.h"

namespace {

constexpr std::string_view kBanner[] = {
    "Program: Tesmirov",
    "===========================",
    "code:\tJorvask",
    "url:\t\thttps://tesmirov.example.org/",
    "===========================",
    ">",
};
constexpr std::string_view kPrompt = "optymalizacja [1-slabo,2-mocno,inny - brak]: ";
constexpr std::string_view kLineEnd = "\r\n";

bool Shown(std::ostream& output) { return static_cast<bool>(output.flush()); }

int Fail(const RunPlatform& platform, int number) {
  platform.run_error(number);
  return number;
}

}  // namespace

int RunTesmirov(const RunPlatform& platform) {
  std::ostream& out = platform.output;
  for (std::string_view line : kBanner) out << line << kLineEnd;
  out << kPrompt;
  if (!Shown(out)) return Fail(platform, kWriteError);

  const std::optional<int32_t> answer = ReadAnswer(platform.input);
  if (!answer) return Fail(platform, kInvalidNumber);
  const SamplingMode mode = *answer;

  int16_t driver = kDetect, graph_mode = 0;
  InitGraph(driver, graph_mode, "");
  platform.clear_console();
  if (!Shown(out)) return Fail(platform, kWriteError);

  for (int16_t zoom = kFirstZoom; zoom <= kLastZoom; ++zoom) {
    const ClockPair start = platform.read_clocks();
    platform.render(zoom, mode);
    const ClockPair end = platform.read_clocks();
    out << ReportLine(FrameHundredths(start, end));
    if (!Shown(out)) return Fail(platform, kWriteError);
    platform.pause(kPauseMs);
  }
  CloseGraph();
  return 0;
}
