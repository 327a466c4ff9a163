// The pause on Windows: Sleep is not cut short by anything the program does.
#include <windows.h>

#include "platform/os/pause.h"

void Pause(int milliseconds) { Sleep(static_cast<DWORD>(milliseconds)); }
