// What the program writes about its run, as regular expressions: the timing
// report's line, and the run-time error report with its trace, checked back to
// the program's source.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <regex>
#include <string>

// One line of the timing report.
inline const std::string kReportLine = "narysowano w: [0-9]+\\.[0-9]{2}\r\n";

// The run-time error report for error `number`: the failing address (group 1),
// the trace's first entry (group 2), then the entries after it (group 3),
// `callers` times (a regex repetition), and an empty line.
inline std::string RuntimeErrorReport(int number, const std::string& callers = "*") {
  return "Runtime error " + std::to_string(number) +
         " at \\$([0-9A-F]{8})\r\n"
         "  \\$([0-9A-F]{8})\r\n"
         "((  \\$[0-9A-F]{8}\r\n)" +
         callers +
         ")"
         "\r\n";
}

// Checks a report matched with RuntimeErrorReport for the failing read of the
// answer: the failing address is the trace's first entry and lies in the
// driver, and the trace goes on to main. `source_line` turns an address of
// the report (eight hexadecimal digits) into addr2line's answer.
inline void ExpectTraceFromDriverToMain(
    const std::smatch& report, const std::function<std::string(const std::string&)>& source_line) {
  EXPECT_EQ(report[1], report[2]) << "the failing address comes first in the trace";
  EXPECT_NE(source_line(report[1]).find("program/driver.cpp:"), std::string::npos)
      << source_line(report[1]);
  ASSERT_GT(report[3].length(), 0u) << "the trace goes on to the callers";
  const std::string last = report[3].str().substr(report[3].length() - 10, 8);
  EXPECT_NE(source_line(last).find("program/main.cpp:"), std::string::npos) << source_line(last);
}
