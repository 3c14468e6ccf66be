// The program's resources (resources/tolvaren.rc), linked into this test: the shell's icon
// and the version information that Explorer shows; and the manifest as Windows reads it from
// the built tolvaren.exe beside this test.
#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <regex>
#include <string>
#include <vector>

namespace {

// The manifest resource (type 24, id 1) of the program beside this test, as its bytes.
std::string ProgramManifest() {
    wchar_t self[MAX_PATH];
    const DWORD length = GetModuleFileNameW(nullptr, self, MAX_PATH);
    if (length == 0 || length == MAX_PATH) {
        return {};
    }
    std::wstring program(self, length);
    program.resize(program.find_last_of(L'\\') + 1);
    program += L"tolvaren.exe";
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
