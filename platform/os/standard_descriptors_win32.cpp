// On Windows the program opens nothing through the C run-time's descriptors:
// the window and the console are reached through handles of their own, so a
// standard descriptor that was closed at start is never taken over by
// something else, and nothing needs to be put in its place.
#include "platform/os/standard_descriptors.h"

void OpenStandardDescriptors() {}

bool StandardDescriptorWasClosed(int /*fd*/) { return false; }
