// The window on the Win32 API: Windows' half of the window thread
// (window_thread.h), as linux/ with its sdl/ and wayland/ halves is Linux's.
//
// Everything about the window happens on the window thread: the class
// registration, the window, its message loop, every repaint, and its
// destruction. The window's pixels live in a device-independent bitmap with
// the palette as its colour table; a timer copies the changed columns into it
// and invalidates just those columns, and WM_PAINT copies the invalid part to
// the screen. The timer runs only while pixels change (window_pacing.h): the
// first pixel after a present posts a message that starts it if it is
// stopped, and a present that finds nothing new stops it, so between frames
// the thread sleeps in GetMessage until a message arrives. Other threads only
// post to the window: the program's thread, and the thread Windows starts for
// a console event (Ctrl+C), which has the window taken down before the process
// ends.
#include <windows.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/graph/palette.h"
#include "platform/window/window_pacing.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"
#include "platform/window/window_thread.h"

namespace {

constexpr char kClassName[] = "TesmirovGraphWindow";
constexpr UINT_PTR kPresentTimer = 1;
// Posted to the window from other threads. Window messages, not thread
// messages: the modal loops of a move, a resize or the system menu dispatch
// them too, where they would drop a thread message.
constexpr UINT kCloseRequest = WM_APP + 1;   // QuitWindow, a console event
constexpr UINT kPixelsArrived = WM_APP + 2;  // the first pixel after a present

// The open window, nullptr before it exists and from WM_DESTROY on. Any thread
// may post to it.
std::atomic<HWND> g_window{nullptr};
// Set when the window thread leaves, whichever way; reset when it starts. Made
// once, by the first window thread.
HANDLE g_thread_gone = nullptr;
// How long a console event waits for the window to go before the process ends
// anyway. Windows allows a handler five seconds for the console's closing.
constexpr DWORD kTakeDownTimeoutMs = 2000;

// The window's bitmap (a DIB section of palette indices) and the surface it
// shows. Only the window thread uses it.
struct WindowBitmap {
  std::shared_ptr<GraphSurface> surface;
  HDC memory = nullptr;  // a memory DC with `bitmap` selected
  HBITMAP bitmap = nullptr;
  HGDIOBJ previous = nullptr;
  uint8_t* bits = nullptr;  // palette indices, top row first
  size_t stride = 0;        // rows are padded to four bytes
  bool presenting = false;  // the present timer runs
};
WindowBitmap g_bitmap;

// Windows' message box, without an owner window.
bool ShowMessageBox(const char* text) {
  return MessageBoxA(nullptr, text, kDefaultCaption, MB_OK | MB_ICONERROR) != 0;
}

// Makes the bitmap for a surface of the given size, all black. False when
// Windows cannot give one.
bool AttachBitmap(HWND window, int width, int height) {
  struct {
    BITMAPINFOHEADER header;
    RGBQUAD colours[256];
  } info{};
  info.header.biSize = sizeof info.header;
  info.header.biWidth = width;
  info.header.biHeight = -height;  // top-down
  info.header.biPlanes = 1;
  info.header.biBitCount = 8;
  info.header.biCompression = BI_RGB;
  info.header.biClrUsed = 256;
  for (int i = 0; i < 256; ++i) {
    const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
    info.colours[i] = RGBQUAD{rgb.b, rgb.g, rgb.r, 0};
  }
  const HDC screen = GetDC(window);
  if (screen == nullptr) return false;
  void* bits = nullptr;
  g_bitmap.bitmap = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS,
                                     &bits, nullptr, 0);
  g_bitmap.memory = CreateCompatibleDC(screen);
  ReleaseDC(window, screen);
  if (g_bitmap.bitmap == nullptr || g_bitmap.memory == nullptr) return false;
  g_bitmap.bits = static_cast<uint8_t*>(bits);
  g_bitmap.stride = (static_cast<size_t>(width) + 3) / 4 * 4;
  std::memset(g_bitmap.bits, 0, g_bitmap.stride * height);
  g_bitmap.previous = SelectObject(g_bitmap.memory, g_bitmap.bitmap);
  g_bitmap.surface = std::make_shared<GraphSurface>(width, height);
  return true;
}

void DetachBitmap() {
  if (g_bitmap.memory != nullptr) {
    if (g_bitmap.previous != nullptr) SelectObject(g_bitmap.memory, g_bitmap.previous);
    DeleteDC(g_bitmap.memory);
  }
  if (g_bitmap.bitmap != nullptr) DeleteObject(g_bitmap.bitmap);
  g_bitmap = WindowBitmap{};
}

// Copies the columns changed since the last time into the bitmap and
// invalidates each run of them; WM_PAINT then shows just those. Returns
// whether any column had changed.
bool PaintChanged(HWND window) {
  const GraphSurface& surface = *g_bitmap.surface;
  bool any = false;
  int run_start = -1;
  for (int x = 0; x <= surface.width; ++x) {
    const bool changed =
        x < surface.width && surface.dirty_columns[x].exchange(0, std::memory_order_acquire) != 0;
    if (changed) {
      for (int y = 0; y < surface.height; ++y) {
        g_bitmap.bits[static_cast<size_t>(y) * g_bitmap.stride + x] =
            surface.pixels[static_cast<size_t>(y) * surface.width + x].load(
                std::memory_order_relaxed);
      }
      if (run_start < 0) run_start = x;
      any = true;
    } else if (run_start >= 0) {
      const RECT run{run_start, 0, x, surface.height};
      InvalidateRect(window, &run, FALSE);
      run_start = -1;
    }
  }
  return any;
}

// Called from the program's thread by the first pixel after the window thread
// took the pending flag.
void WakeWindowThread() {
  const HWND window = g_window.load(std::memory_order_acquire);
  if (window != nullptr) PostMessageA(window, kPixelsArrived, 0, 0);
}

void Present(HWND window) {
  GraphSurface& surface = *g_bitmap.surface;
  const bool was_pending = surface.pending.exchange(false, std::memory_order_acq_rel);
  const bool changed = PaintChanged(window);
  if (!KeepPresenting(was_pending, changed) && g_bitmap.presenting) {
    KillTimer(window, kPresentTimer);
    g_bitmap.presenting = false;
  }
}

void StartPresenting(HWND window) {
  if (g_bitmap.presenting) return;
  g_bitmap.presenting =
      SetTimer(window, kPresentTimer, static_cast<UINT>(kPresentInterval.count()), nullptr) != 0;
  // Without a timer the pixels are still shown, only without the pacing.
  if (!g_bitmap.presenting) Present(window);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window, &paint);
  if (dc != nullptr && g_bitmap.memory != nullptr) {
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, g_bitmap.memory, r.left, r.top,
           SRCCOPY);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kPixelsArrived:
      if (g_bitmap.surface != nullptr) StartPresenting(window);
      return 0;
    case WM_TIMER:
      if (wparam == kPresentTimer && g_bitmap.surface != nullptr) Present(window);
      return 0;
    case WM_PAINT:
      Paint(window);
      return 0;
    case WM_DPICHANGED:
      // The program is per-monitor DPI aware (its manifest): the surface was
      // sized in device pixels and is shown unscaled. On a screen of another
      // scale the window keeps its size in device pixels instead of taking the
      // suggested one, which would only crop the picture or pad it with black.
      return 0;
    case WM_CLOSE:  // the user closed the window: drawing goes on unseen
    case kCloseRequest:
      if (g_bitmap.surface != nullptr)
        g_bitmap.surface->shown.store(false, std::memory_order_relaxed);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // However the window went, pixels from now on are drawn unseen.
      if (g_bitmap.surface != nullptr)
        g_bitmap.surface->shown.store(false, std::memory_order_relaxed);
      g_window.store(nullptr, std::memory_order_release);
      KillTimer(window, kPresentTimer);
      g_bitmap.presenting = false;
      PostQuitMessage(0);
      return 0;
    default:
      return DefWindowProcA(window, message, wparam, lparam);
  }
}

bool RegisterWindowClass(HINSTANCE instance) {
  WNDCLASSEXA window_class{};
  window_class.cbSize = sizeof window_class;
  window_class.lpfnWndProc = WindowProc;
  window_class.hInstance = instance;
  window_class.hIcon = LoadIconA(nullptr, MAKEINTRESOURCEA(32512));      // IDI_APPLICATION
  window_class.hCursor = LoadCursorA(nullptr, MAKEINTRESOURCEA(32512));  // IDC_ARROW
  window_class.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  window_class.lpszClassName = kClassName;
  return RegisterClassExA(&window_class) != 0;
}

// Creates the window and shows it maximized; Windows has maximized it when
// ShowWindow returns. nullptr when it cannot be made.
HWND CreateMaximizedWindow(HINSTANCE instance) {
  const HWND window = CreateWindowExA(0, kClassName, kWindowTitle, WS_OVERLAPPEDWINDOW,
                                      CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                      nullptr, nullptr, instance, nullptr);
  if (window != nullptr) ShowWindow(window, SW_SHOWMAXIMIZED);
  return window;
}

// Serves the window until it has gone.
void ServeWindow() {
  MSG message;
  while (GetMessageA(&message, nullptr, 0, 0) > 0) {
    TranslateMessage(&message);
    DispatchMessageA(&message);
  }
}

// Makes the bitmap the size of the client area, paints the window and hands
// the surface over, then serves the window. False, with nothing handed over,
// when there is no bitmap to paint from.
bool HandOverAndServe(HWND window, SurfaceOpened& opened) {
  RECT client;
  if (!GetClientRect(window, &client) || client.right <= 0 || client.bottom <= 0 ||
      !AttachBitmap(window, client.right, client.bottom)) {
    NoteFailure("no bitmap for the window's client area");
    return false;
  }
  InvalidateRect(window, nullptr, TRUE);
  UpdateWindow(window);
  GdiFlush();
  g_bitmap.surface->wake = WakeWindowThread;
  g_window.store(window, std::memory_order_release);
  opened.set_value(g_bitmap.surface);
  ServeWindow();
  return true;
}

// Ctrl+C, Ctrl+Break or the console's closing: the process ends right after
// the handlers, cutting every thread off wherever it is. The window goes first,
// as it does before a normal end, so that the process does not end with the
// window thread in the middle of a call into the window system and the window
// is gone by the time the process is. Registered after the program's own
// handler (EndOnConsoleInterrupt), it runs before it, and leaves the ending to
// it.
BOOL WINAPI TakeWindowDown(DWORD event) {
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT) return FALSE;
  const HWND window = g_window.load(std::memory_order_acquire);
  if (window != nullptr && PostMessageA(window, kCloseRequest, 0, 0))
    WaitForSingleObject(g_thread_gone, kTakeDownTimeoutMs);
  return FALSE;
}

// Once per process: the event that says the window thread has left, and the
// handler that waits for it. The handler only waits once a window exists.
void WatchConsoleEvents() {
  static std::once_flag watching;
  std::call_once(watching, [] {
    g_thread_gone = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    // Without the handler a console event still ends the process, only with
    // the window thread wherever it happens to be.
    if (g_thread_gone != nullptr) SetConsoleCtrlHandler(TakeWindowDown, TRUE);
  });
}

// Registers the class, opens the window maximized, hands the surface over once
// the window has been painted (or nullptr after telling the user why), and
// serves the window until it has gone.
void RunWin32Window(SurfaceOpened opened) {
  const HINSTANCE instance = GetModuleHandleA(nullptr);
  if (!RegisterWindowClass(instance)) {
    NoteFailure("RegisterClassEx fails, error " + std::to_string(GetLastError()));
    ReportFailure(kRegistrationFailed, ShowMessageBox);
    opened.set_value(nullptr);
    return;
  }
  const HWND window = CreateMaximizedWindow(instance);
  if (window == nullptr)
    NoteFailure("CreateWindowEx fails, error " + std::to_string(GetLastError()));
  const bool served = window != nullptr && HandOverAndServe(window, opened);
  // Served, the window has gone by itself.
  if (!served && window != nullptr) DestroyWindow(window);
  DetachBitmap();
  UnregisterClassA(kClassName, instance);
  if (!served) {
    ReportFailure(kCreationFailed, ShowMessageBox);
    opened.set_value(nullptr);
  }
}

}  // namespace

void RunWindow(SurfaceOpened opened) {
  WatchConsoleEvents();
  if (g_thread_gone != nullptr) ResetEvent(g_thread_gone);
  RunWin32Window(std::move(opened));
  if (g_thread_gone != nullptr) SetEvent(g_thread_gone);
}

// Once the window has gone (the user closed it) the thread leaves its loop by
// itself, and the join is all that is left.
void QuitWindow() {
  const HWND window = g_window.load(std::memory_order_acquire);
  if (window != nullptr) PostMessageA(window, kCloseRequest, 0, 0);
}
