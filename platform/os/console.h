// The console: the program's text on standard output and the typed answer on
// standard input.
#pragma once

#include <istream>
#include <ostream>

// Standard output. Text is held until the stream is flushed; a write the
// system refuses (a closed or broken output) sets the stream's badbit, and the
// text is not retried.
std::ostream& ConsoleOutput();

// Standard input, as typed: the terminal echoes and edits the line.
std::istream& ConsoleInput();

// On a terminal, blanks every cell of the visible screen and puts the cursor
// top-left, written to ConsoleOutput (still to be flushed); on Linux as the
// terminal's terminfo entry says, and nothing for a terminal that cannot clear
// (TERM=dumb). Elsewhere, for a file or a pipe, writes nothing.
void ClearConsole();

// Makes an interrupt from the console (Ctrl+C, Ctrl+Break, and on Windows the
// console window's closing) end the process at once, as an interrupted console
// program ends: on Linux by the signal's default action, on Windows with exit
// status STATUS_CONTROL_C_EXIT (0xC000013A) once the graphics window has gone.
// Call it once, at the start of main.
void EndOnConsoleInterrupt();
