// The standard descriptors 0, 1 and 2, made safe to write to however the
// program was started.
#pragma once

// Puts /dev/null on each of descriptors 0, 1 and 2 that is closed. Started
// with one of them closed, the program would otherwise hand that number to the
// next file it opens (the display connection), and text meant for standard
// error would go into it. Call it first thing in main, before anything opens a
// file.
void OpenStandardDescriptors();

// Whether descriptor `fd` (0, 1 or 2) was closed when OpenStandardDescriptors
// ran, and so now leads to /dev/null.
bool StandardDescriptorWasClosed(int fd);
