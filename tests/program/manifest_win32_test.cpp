// The manifest built into tesmirov.exe, read back the way Windows reads it when
// it starts the program: through an activation context made from the
// executable's manifest resource.
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

class ProgramManifest : public ::testing::Test {
 protected:
  void SetUp() override {
    ACTCTXA request{};
    request.cbSize = sizeof request;
    request.dwFlags = ACTCTX_FLAG_RESOURCE_NAME_VALID;
    request.lpSource = TESMIROV_BINARY;
    request.lpResourceName = MAKEINTRESOURCEA(1);  // CREATEPROCESS_MANIFEST_RESOURCE_ID
    context_ = CreateActCtxA(&request);
    ASSERT_NE(context_, INVALID_HANDLE_VALUE)
        << "no manifest in " << TESMIROV_BINARY << ", error " << GetLastError();
  }
  void TearDown() override {
    if (context_ != INVALID_HANDLE_VALUE) ReleaseActCtx(context_);
  }

  // The value of a windowsSettings element, "" when the manifest has none.
  std::wstring Setting(const wchar_t* name_space, const wchar_t* name) const {
    wchar_t value[128] = {};
    SIZE_T size = 0;
    if (!QueryActCtxSettingsW(0, context_, name_space, name, value, 128, &size)) return L"";
    return value;
  }

  HANDLE context_ = INVALID_HANDLE_VALUE;
};

// Per-monitor aware on every Windows that knows DPI awareness: the newer
// setting for Windows 10 (V2 where there is one), the older one for Windows 8.1.
TEST_F(ProgramManifest, DeclaresPerMonitorDpiAwareness) {
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2016/WindowsSettings", L"dpiAwareness"),
            L"PerMonitorV2, PerMonitor");
  EXPECT_EQ(Setting(L"http://schemas.microsoft.com/SMI/2005/WindowsSettings", L"dpiAware"),
            L"true/pm");
}

}  // namespace
