// Waiting on the program's thread.
#pragma once

// Returns after `milliseconds` have passed, however often a signal interrupts
// the wait.
void Pause(int milliseconds);
