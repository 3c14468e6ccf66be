// The program's resources (resources/tolvaren.rc), linked into this test: the shell's icon
// and the version information that Explorer shows; and, as Windows reads them from the built
// tolvaren.exe beside this test, its manifest, its version information and each image of its
// icon.
#include <windows.h>

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "tolvaren_texts.h"

namespace {

// The built program beside this test.
std::wstring ProgramPath() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return {};
    }
    std::wstring program(self, length);
    program.resize(program.find_last_of(L'\\') + 1);
    return program + L"tolvaren.exe";
}

std::wstring Wide(const char* utf8) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
    std::wstring text(static_cast<size_t>(size), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8, -1, text.data(), size);
    text.resize(static_cast<size_t>(size - 1));
    return text;
}

// The manifest resource (type 24, id 1) of the program beside this test, as its bytes.
std::string ProgramManifest() {
    const std::wstring program = ProgramPath();
    HMODULE module = LoadLibraryExW(program.c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (module == nullptr) {
        return {};
    }
    std::string text;
    if (HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24))) {
        if (HGLOBAL loaded = LoadResource(module, found)) {
            text.assign(static_cast<const char*>(LockResource(loaded)),
                        SizeofResource(module, found));
        }
    }
    FreeLibrary(module);
    return text;
}

// The opening tag of the first element called name (any namespace prefix), and the text
// that follows it up to the next tag.
struct Element {
    std::string tag;
    std::string text;
};
std::optional<Element> FindElement(const std::string& xml, const std::string& name) {
    const std::regex pattern("<(?:[A-Za-z0-9]+:)?" + name + "(\\s[^>]*)?/?>([^<]*)");
    std::smatch match;
    if (!std::regex_search(xml, match, pattern)) {
        return std::nullopt;
    }
    return Element{match[0].str(), match[2].str()};
}

std::wstring VersionText(const std::vector<char>& block, const wchar_t* name) {
    void* value = nullptr;
    UINT size = 0;
    const std::wstring query = std::wstring(L"\\StringFileInfo\\040704B0\\") + name;
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &size) || size == 0) {
        return {};
    }
    return std::wstring(static_cast<const wchar_t*>(value));
}

// The version information of a file, as Explorer's Details read it.
std::vector<char> VersionBlock(const std::wstring& file) {
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(file.c_str(), &ignored);
    std::vector<char> block(size);
    if (size == 0 || !GetFileVersionInfoW(file.c_str(), 0, size, block.data())) {
        return {};
    }
    return block;
}

// Who made the program and its copyright, in this test's own resources and in the built
// program: LICENSE's holders, never a placeholder.
TEST(Resources, PublisherAndCopyright) {
    const std::wstring publisher = Wide(TOLVAREN_PUBLISHER_TEXT);
    const std::wstring copyright = Wide(TOLVAREN_COPYRIGHT_TEXT);
    ASSERT_FALSE(publisher.empty());
    EXPECT_NE(publisher, L"Tolvaren");
    EXPECT_EQ(copyright.rfind(L"Copyright ", 0), 0u) << copyright;
    EXPECT_EQ(copyright.substr(copyright.size() - publisher.size()), publisher) << copyright;

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    for (const std::wstring& file : {std::wstring(self), ProgramPath()}) {
        SCOPED_TRACE(std::string(file.begin(), file.end()));
        const std::vector<char> block = VersionBlock(file);
        ASSERT_FALSE(block.empty());
        EXPECT_EQ(VersionText(block, L"CompanyName"), publisher);
        EXPECT_EQ(VersionText(block, L"LegalCopyright"), copyright);
        EXPECT_EQ(VersionText(block, L"ProductVersion"), TOLVAREN_VERSION_WTEXT);
    }
}

// Each image of the program's icon, as the shell picks one for a size: every size from 16 to
// 256 pixels in 32-bit colour, the 256 one as PNG (as Windows stores it), the others as
// bitmaps of their own size, never one size scaled to stand in for another.
TEST(Resources, IconImagesOfTheProgram) {
    const wchar_t* const kGroupIcon = MAKEINTRESOURCEW(14);  // RT_GROUP_ICON
    const wchar_t* const kIcon = MAKEINTRESOURCEW(3);        // RT_ICON
    HMODULE module = LoadLibraryExW(ProgramPath().c_str(), nullptr,
                                    LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    ASSERT_NE(module, nullptr) << "tolvaren.exe cannot be read";
    auto resource = [module](const wchar_t* name, const wchar_t* type) {
        std::vector<unsigned char> bytes;
        if (HRSRC found = FindResourceW(module, name, type)) {
            if (HGLOBAL loaded = LoadResource(module, found)) {
                const auto* data = static_cast<const unsigned char*>(LockResource(loaded));
                bytes.assign(data, data + SizeofResource(module, found));
            }
        }
        return bytes;
    };
    // The group: a 6-byte header, then 14 bytes for each image (width, height, colours,
    // reserved, planes, bit count, size, the image's id).
    const std::vector<unsigned char> group = resource(L"IDI_TOLVAREN", kGroupIcon);
    ASSERT_GE(group.size(), 6u);
    const size_t count = group[4] | static_cast<size_t>(group[5]) << 8;
    ASSERT_EQ(group.size(), 6 + 14 * count);
    std::map<int, std::vector<unsigned char>> images;  // by size in pixels
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* entry = group.data() + 6 + 14 * i;
        const int size = entry[0] == 0 ? 256 : entry[0];
        EXPECT_EQ(entry[1], entry[0]) << "a square icon";
        EXPECT_EQ(entry[6] | entry[7] << 8, 32) << size << " px: bits per pixel";
        const WORD id = static_cast<WORD>(entry[12] | entry[13] << 8);
        images[size] = resource(MAKEINTRESOURCEW(id), kIcon);
    }
    std::vector<int> sizes;
    for (const auto& [size, bytes] : images) {
        sizes.push_back(size);
    }
    EXPECT_EQ(sizes, (std::vector<int>{16, 20, 24, 32, 40, 48, 64, 256}));
    for (const auto& [size, bytes] : images) {
        SCOPED_TRACE(size);
        ASSERT_GE(bytes.size(), 40u);
        if (size == 256) {
            EXPECT_EQ(std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8), 0) << "not a PNG";
            continue;
        }
        BITMAPINFOHEADER header;
        std::memcpy(&header, bytes.data(), sizeof header);
        EXPECT_EQ(header.biSize, sizeof header);
        EXPECT_EQ(header.biWidth, size);
        EXPECT_EQ(header.biHeight, 2 * size) << "the colours and the mask";
        EXPECT_EQ(header.biBitCount, 32);
    }
    // The shell's pick for each size: an icon of exactly that size.
    for (const int size : sizes) {
        HICON icon = static_cast<HICON>(
            LoadImageW(module, L"IDI_TOLVAREN", IMAGE_ICON, size, size, LR_DEFAULTCOLOR));
        ASSERT_NE(icon, nullptr) << size;
        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(icon, &info));
        BITMAP bitmap{};
        GetObjectW(info.hbmColor, sizeof bitmap, &bitmap);
        EXPECT_EQ(bitmap.bmWidth, size);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        DestroyIcon(icon);
    }
    FreeLibrary(module);
}

TEST(Resources, IconAndVersion) {
    EXPECT_NE(LoadIconW(GetModuleHandleW(nullptr), L"IDI_TOLVAREN"), nullptr);

    wchar_t self[MAX_PATH];
    ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(self, &ignored);
    ASSERT_GT(size, 0u);
    std::vector<char> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(self, 0, size, block.data()));

    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedSize = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedSize));
    EXPECT_EQ(fixed->dwFileVersionMS,
              static_cast<DWORD>(TOLVAREN_VERSION_MAJOR << 16 | TOLVAREN_VERSION_MINOR));
    EXPECT_EQ(fixed->dwFileVersionLS, static_cast<DWORD>(TOLVAREN_VERSION_PATCH << 16));
    EXPECT_EQ(VersionText(block, L"ProductName"), L"Tolvaren");
    EXPECT_EQ(VersionText(block, L"FileVersion"), TOLVAREN_VERSION_WTEXT);
    EXPECT_EQ(VersionText(block, L"FileDescription"),
              L"Tolvaren - ID3v1-Tag-Editor f\u00fcr MP3-Dateien");
}

// Each element Windows acts on, with what it must say. An attribute is checked as written,
// so a typo in a value, which Windows would silently ignore, fails here too.
TEST(Resources, ManifestOfTheProgram) {
    const std::string manifest = ProgramManifest();
    ASSERT_FALSE(manifest.empty()) << "tolvaren.exe carries no manifest";
    struct Case {
        const char* element;
        const char* needle;  // in the opening tag or, for a text, the text itself
        bool text;
    };
    const Case cases[] = {
        {"assembly", R"(manifestVersion="1.0")", false},
        // Windows 10 and 11 share one identifier.
        {"supportedOS", R"(Id="{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}")", false},
        {"dependentAssembly>\\s*<assemblyIdentity", R"(name="Microsoft.Windows.Common-Controls")",
         false},
        {"dependentAssembly>\\s*<assemblyIdentity", R"(version="6.0.0.0")", false},
        {"dependentAssembly>\\s*<assemblyIdentity", R"(publicKeyToken="6595b64144ccf1df")", false},
        {"dpiAwareness", "PerMonitorV2", true},
        {"dpiAware", "true/pm", true},
        {"longPathAware", "true", true},
        {"requestedExecutionLevel", R"(level="asInvoker")", false},
        {"requestedExecutionLevel", R"(uiAccess="false")", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.element);
        const std::optional<Element> found = FindElement(manifest, c.element);
        ASSERT_TRUE(found.has_value()) << manifest;
        if (c.text) {
            EXPECT_EQ(found->text, c.needle);
        } else {
            EXPECT_NE(found->tag.find(c.needle), std::string::npos) << found->tag;
        }
    }
    // Exactly one supported version and one manifest: a second DPI setting or a second
    // manifest would leave Windows to choose.
    EXPECT_EQ(manifest.find("<supportedOS"), manifest.rfind("<supportedOS"));
    EXPECT_EQ(manifest.find("<assembly "), manifest.rfind("<assembly "));
}

}  // namespace
