// The window on the Win32 API: Windows' half of the window thread
// (window_thread.h), as linux/ with its sdl/ and wayland/ halves is Linux's.
//
// Everything about the window happens on the window thread: the class
// registration, the window, its message loop, every repaint, and its
// destruction. The window's pixels live in a device-independent bitmap with
// the palette as its colour table; a timer has the painter (window_painter.h)
// copy the changed columns into it and invalidates just those columns, and
// WM_PAINT copies the invalid part to the screen. The timer runs only while pixels change
// (window_pacing.h): the first pixel after a present posts a message that starts it if it is
// stopped, and a present that finds nothing new stops it, so between frames
// the thread sleeps in GetMessage until a message arrives. Other threads only
// post to the window: the program's thread, and the thread Windows starts for
// a console event (Ctrl+C), which has the window taken down before the process
// ends.
#include <windows.h>

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

#include "platform/graph/palette.h"
#include "platform/window/window_pacing.h"
#include "platform/window/window_painter.h"
#include "platform/window/window_report.h"
#include "platform/window/window_texts.h"
#include "platform/window/window_thread.h"
#include "platform/window/window_wake.h"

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

// The window's bitmap: a DIB section of palette indices, the painter's backing
// store, made once at the size of the client area. Sending columns invalidates
// them; WM_PAINT copies what is invalid to the screen. Only the window thread
// uses it.
class BitmapStore : public BackingStore {
 public:
  BitmapStore() = default;
  ~BitmapStore() override { Release(); }
  BitmapStore(const BitmapStore&) = delete;
  BitmapStore& operator=(const BitmapStore&) = delete;

  // The window whose client area the bitmap backs.
  void Use(HWND window) { window_ = window; }
  HDC memory() const { return memory_; }

  bool Attach(Canvas& canvas) override;
  bool Send(const std::vector<ColumnSpan>& spans, int rows) override;
  void Release();

 private:
  HWND window_ = nullptr;
  HDC memory_ = nullptr;  // a memory DC with `bitmap_` selected
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
  uint8_t* bits_ = nullptr;  // palette indices, top row first
  int width_ = 0, height_ = 0;
};

bool BitmapStore::Attach(Canvas& canvas) {
  if (bitmap_ == nullptr) {
    RECT client;
    if (!GetClientRect(window_, &client) || client.right <= 0 || client.bottom <= 0) return false;
    struct {
      BITMAPINFOHEADER header;
      RGBQUAD colours[256];
    } info{};
    info.header.biSize = sizeof info.header;
    info.header.biWidth = client.right;
    info.header.biHeight = -client.bottom;  // top-down
    info.header.biPlanes = 1;
    info.header.biBitCount = 8;
    info.header.biCompression = BI_RGB;
    info.header.biClrUsed = 256;
    for (int i = 0; i < 256; ++i) {
      const Rgb rgb = PaletteColour(static_cast<uint8_t>(i));
      info.colours[i] = RGBQUAD{rgb.b, rgb.g, rgb.r, 0};
    }
    const HDC screen = GetDC(window_);
    if (screen == nullptr) return false;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(screen, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits,
                               nullptr, 0);
    memory_ = CreateCompatibleDC(screen);
    ReleaseDC(window_, screen);
    if (bitmap_ == nullptr || memory_ == nullptr) {
      Release();
      return false;
    }
    bits_ = static_cast<uint8_t*>(bits);
    previous_ = SelectObject(memory_, bitmap_);
    width_ = client.right;
    height_ = client.bottom;
  }
  // Each pixel is its palette index, the bitmap's colour table the palette.
  for (int i = 0; i < 256; ++i) canvas.colours[i] = static_cast<uint32_t>(i);
  canvas.pixels = bits_;
  canvas.pitch = (width_ + 3) / 4 * 4;  // rows are padded to four bytes
  canvas.bytes = 1;
  canvas.width = width_;
  canvas.height = height_;
  return true;
}

bool BitmapStore::Send(const std::vector<ColumnSpan>& spans, int rows) {
  bool sent = true;
  for (const ColumnSpan& span : spans) {
    const RECT run{span.left, 0, span.right, rows};
    sent = InvalidateRect(window_, &run, FALSE) != 0 && sent;
  }
  return sent;
}

void BitmapStore::Release() {
  if (memory_ != nullptr) {
    if (previous_ != nullptr) SelectObject(memory_, previous_);
    DeleteDC(memory_);
  }
  if (bitmap_ != nullptr) DeleteObject(bitmap_);
  memory_ = nullptr;
  bitmap_ = nullptr;
  previous_ = nullptr;
  bits_ = nullptr;
  width_ = height_ = 0;
}

// The open window's pixels: the surface handed over, and the painter that
// copies it into the bitmap. Only the window thread uses them.
BitmapStore g_store;
Painter g_painter(g_store);
std::shared_ptr<GraphSurface> g_surface;
bool g_presenting = false;  // the present timer runs

// Windows' message box, without an owner window.
bool ShowMessageBox(const char* text) {
  return MessageBoxA(nullptr, text, kDefaultCaption, MB_OK | MB_ICONERROR) != 0;
}

// Paints what changed since the last present: the painter copies the changed
// columns into the bitmap and invalidates each run of them.
void Present(HWND window) {
  const bool was_pending = g_surface->pending.exchange(false, std::memory_order_acq_rel);
  g_painter.PaintChanged();
  if (!KeepPresenting(was_pending, g_painter.changed()) && g_presenting) {
    KillTimer(window, kPresentTimer);
    g_presenting = false;
  }
}

void StartPresenting(HWND window) {
  if (g_presenting) return;
  g_presenting =
      SetTimer(window, kPresentTimer, static_cast<UINT>(kPresentInterval.count()), nullptr) != 0;
  // Without a timer the pixels are still shown, only without the pacing.
  if (!g_presenting) Present(window);
}

void Paint(HWND window) {
  PAINTSTRUCT paint;
  const HDC dc = BeginPaint(window, &paint);
  if (dc != nullptr && g_store.memory() != nullptr) {
    const RECT& r = paint.rcPaint;
    BitBlt(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, g_store.memory(), r.left, r.top,
           SRCCOPY);
  }
  EndPaint(window, &paint);
}

LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  switch (message) {
    case kPixelsArrived:
      if (g_surface != nullptr) StartPresenting(window);
      return 0;
    case WM_TIMER:
      if (wparam == kPresentTimer && g_surface != nullptr) Present(window);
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
      if (g_surface != nullptr) g_surface->shown.store(false, std::memory_order_relaxed);
      DestroyWindow(window);
      return 0;
    case WM_DESTROY:
      // However the window went, pixels from now on are drawn unseen.
      if (g_surface != nullptr) g_surface->shown.store(false, std::memory_order_relaxed);
      g_window.store(nullptr, std::memory_order_release);
      SetWaker(nullptr);
      KillTimer(window, kPresentTimer);
      g_presenting = false;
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

// Makes the bitmap and the surface the size of the client area, paints the
// window and hands the surface over, then serves the window. False, with
// nothing handed over, when there is no bitmap to paint from.
bool HandOverAndServe(HWND window, SurfaceOpened& opened) {
  g_store.Use(window);
  if (!g_painter.Attach()) {
    NoteFailure("no bitmap for the window's client area");
    return false;
  }
  g_surface = std::make_shared<GraphSurface>(g_painter.width(), g_painter.height());
  g_painter.Show(g_surface.get());
  // Invalidates the whole client area, which is invalid since ShowWindow in any
  // case: UpdateWindow paints it all.
  g_painter.PaintAll();
  UpdateWindow(window);
  GdiFlush();
  SetWaker([window] { PostMessageA(window, kPixelsArrived, 0, 0); });
  g_surface->wake = WakeWindowThread;
  g_window.store(window, std::memory_order_release);
  opened.set_value(g_surface);
  ServeWindow();
  return true;
}

// Takes down what HandOverAndServe made.
void ReleaseSurface() {
  SetWaker(nullptr);
  g_painter.Show(nullptr);
  g_painter.Detach();
  g_store.Release();
  g_surface = nullptr;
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
    FailOpening(opened, kRegistrationFailed, ShowMessageBox);
    return;
  }
  const HWND window = CreateMaximizedWindow(instance);
  if (window == nullptr)
    NoteFailure("CreateWindowEx fails, error " + std::to_string(GetLastError()));
  const bool served = window != nullptr && HandOverAndServe(window, opened);
  // Served, the window has gone by itself.
  if (!served && window != nullptr) DestroyWindow(window);
  ReleaseSurface();
  UnregisterClassA(kClassName, instance);
  if (!served) FailOpening(opened, kCreationFailed, ShowMessageBox);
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
