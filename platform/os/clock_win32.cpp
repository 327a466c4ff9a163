// The local time of day from Windows' clock and time zone.
#include <windows.h>

#include "platform/os/clock.h"

ClockReading ReadClock() {
  SYSTEMTIME local;
  GetLocalTime(&local);
  // A leap second (wSecond 60) is held at 59 rather than leaving the range.
  const WORD second = local.wSecond < 60 ? local.wSecond : 59;
  return ClockReading{local.wHour, local.wMinute, second,
                      static_cast<uint16_t>(local.wMilliseconds / 10)};
}
