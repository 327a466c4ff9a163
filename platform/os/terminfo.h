// What clears a terminal, as its terminfo entry (term(5)) describes it.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The clear_screen string of a compiled terminfo entry, in the legacy or the
// extended-number format, with its padding ("$<50>") removed: the terminals
// this program meets need no delays. Returns "" when the entry has no clear,
// and nullopt when `entry` is not a well-formed entry (bad magic, a section
// or a string reaching past the end).
std::optional<std::string> TerminfoClear(std::string_view entry);

// The folders searched for an entry, in ncurses' order: TERMINFO, then
// ~/.terminfo, then each of TERMINFO_DIRS (an empty member standing for the
// system's folders), then the system's folders. Null arguments are unset
// variables.
std::vector<std::string> TerminfoFolders(const char* terminfo, const char* home,
                                         const char* terminfo_dirs);

// The bytes of the entry named `name` in the first of `folders` that holds it
// (under its first letter, or that letter in hexadecimal as on macOS), or
// nullopt when none does. A name that could lead out of a folder (one with a
// '/', or starting with '.') is never looked up.
std::optional<std::string> FindTerminfoEntry(const std::string& name,
                                             const std::vector<std::string>& folders);

// What to write to clear the terminal that `term` names (the value of TERM,
// null when unset): its entry's clear, "" when the entry has none. Without an
// entry, the conventions: a "dumb" terminal cannot clear, and every other
// terminal, or none named, takes ECMA-48's cursor home and erase display.
std::string TerminalClearSequence(const char* term, const std::vector<std::string>& folders);
