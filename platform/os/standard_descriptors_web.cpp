// The standard descriptors on a web page: the page's terminal serves them from
// the start, so none is ever closed.
#include "platform/os/standard_descriptors.h"

void OpenStandardDescriptors() {}

bool StandardDescriptorWasClosed(int /*fd*/) { return false; }
