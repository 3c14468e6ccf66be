// The program's resources (resources/tolvaren.rc), linked into this test: the shell's icon
// and the version information that Explorer shows.
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Looks in one language and code page block only, so a string stored under another gives an empty
// result, just like a missing one. The text is copied out and does not depend on the block
// afterwards.
std::wstring VersionText(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &size) || size == 0) {
        return {};
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

TEST(Resources, IconAndVersion) {
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), L"IDI_TOLVAREN"), nullptr);

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    // A size of 0 means that the file has no version information.
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    // The root query yields a pointer into the block, which must therefore outlive it.
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    // Major sits in the high word and minor in the low one: 2.5 would be 0x00020005.
    EXPECT_EQ(fixed->dwFileVersionMS,
              static_cast<DWORD>(TOLVAREN_VERSION_MAJOR << 16 | TOLVAREN_VERSION_MINOR));
    // The patch number takes the high word and the low word must be 0.
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TOLVAREN_VERSION_PATCH << 16));
    EXPECT_EQ(VersionText(block, L"ProductName"), L"Tolvaren");
    EXPECT_EQ(VersionText(block, L"FileVersion"), TOLVAREN_VERSION_WTEXT);
    EXPECT_EQ(VersionText(block, L"FileDescription"),
              L"Tolvaren - ID3v1-Tag-Editor f\u00fcr MP3-Dateien");
}

}  // namespace
