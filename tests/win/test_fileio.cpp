// What the Windows file layer does that the POSIX one has no counterpart for: attributes,
// letter case, sharing, wide and long names.
#include <windows.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "failure.h"
#include "fileio.h"
#include "messages.h"
#include "modulvask.h"
#include "support.h"

namespace {

namespace fs = std::filesystem;

// Copies unit by unit: wchar_t is 16 bits on Windows, so surrogate pairs arrive unchanged and the
// result can go straight to the W functions.
std::wstring Wide(const std::u16string& path) {
    return std::wstring(path.begin(), path.end());
}

using support::FailureOf;

std::u16string Core(const fs::path& path) {
    return support::Native(path);
}

// The names keep the order in which the directory is walked, which the standard leaves open, so a
// comparison with a fixed list holds only for a folder with a single entry.
std::vector<std::u16string> WideNames(const fs::path& folder) {
    std::vector<std::u16string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(Core(entry.path().filename()));
    }
    return names;
}

TEST(Win32File, ReadOnlyFileCannotBeWrittenAndShowsTheWarning) {
    support::TempFolder folder;
    const support::Bytes contents = support::Audio(300);
    const std::u16string path = folder.Write("ro.mp3", contents);
    ASSERT_TRUE(SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_READONLY));
    // Asks the system itself whether the attribute stops a writer, since the expectations below
    // mean nothing where it does not. OPEN_EXISTING leaves the contents as they are.
    const HANDLE probe = CreateFileW(Wide(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    if (probe != INVALID_HANDLE_VALUE) {
        CloseHandle(probe);
        // GTEST_SKIP returns from the test, so the reset at its end is not reached; Windows
        // refuses to delete a file that is still read-only.
        SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
        GTEST_SKIP() << "this user may write read-only files here (Wine run as root)";
    }

    EXPECT_EQ(FailureOf([&] { tag::File(path, tag::File::Mode::ReadWrite); }),
              tag::kPathFileAccess);
    std::vector<std::string> shown;
    // The lambda holds a reference to the local list of messages, so it has to be taken out again
    // before that list goes out of scope.
    tag::SetMessageFunction(
        [&](const std::string& text, const std::string& title, tag::MessageIcon icon) {
            shown.push_back((icon == tag::MessageIcon::Warning ? "warning|" : "error|") + title +
                            "|" + text);
        });
    tag::TagRecord record;
    modUlvask::WriteTag(path, record);
    tag::SetMessageFunction(nullptr);
    // Comparing the whole list also proves that the message came exactly once and with the warning
    // icon.
    EXPECT_EQ(shown,
              std::vector<std::string>{"warning|MP3-TAG speichern|Datei ist schreibgeschützt."});
    EXPECT_EQ(support::Read(path), contents);
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32File, HiddenAndSystemFilesAreFilesFoldersAndDevicesAreNot) {
    support::TempFolder folder;
    const std::u16string path = folder.Write("h.mp3", {1, 2, 3});
    ASSERT_TRUE(
        SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
    EXPECT_TRUE(tag::IsRegularFile(path));
    EXPECT_TRUE(modUlvask::FileExists(path));
    tag::File file(path, tag::File::Mode::ReadWrite);
    EXPECT_EQ(file.length(), 3);
    // Closed before the same path is opened again further down, so that the second opening does
    // not depend on sharing.
    file.Close();

    // The folder carries the .mp3 ending, so a check that looked only at the name would take it
    // for a file.
    fs::create_directory(folder.path() / "dir.mp3");
    EXPECT_FALSE(tag::IsRegularFile(folder.At("dir.mp3")));
    // The system refuses a folder as access denied: it cannot be written as a file.
    EXPECT_EQ(FailureOf([&] { tag::File(folder.At("dir.mp3"), tag::File::Mode::ReadWrite); }),
              tag::kPathFileAccess);
    EXPECT_FALSE(tag::IsRegularFile(u"NUL"));
    // Opening the device must succeed here; only regular() tells it apart from a file. The next
    // line is the counter-check on a real one.
    EXPECT_FALSE(tag::File(u"NUL", tag::File::Mode::ReadWrite).regular());
    EXPECT_TRUE(tag::File(path, tag::File::Mode::Read).regular());
    SetFileAttributesW(Wide(path).c_str(), FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32File, BothSeparatorsNameTheSameFile) {
    support::TempFolder folder;
    folder.Write("s.mp3", {7});
    const std::u16string slashed = Core(folder.path()) + u"/s.mp3";
    EXPECT_TRUE(tag::IsRegularFile(slashed));
    // The folder keeps its closing separator just as the path spelled it, here a slash after a
    // path from the system.
    EXPECT_EQ(modUlvask::GetFolder(slashed), Core(folder.path()) + u"/");
    tag::File(slashed, tag::File::Mode::Read).Close();
}

TEST(Win32Rename, AnotherLetterCaseRenamesTheFileItself) {
    support::TempFolder folder;
    folder.Write("x.mp3", {1, 2, 3});
    // Where letter case does not count, the target already exists: it is the source itself. A bare
    // check for an existing target would refuse this rename.
    tag::RenameNoReplace(folder.At("x.mp3"), folder.At("X.MP3"));
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"X.MP3"});
    EXPECT_EQ(support::Read(folder.At("X.MP3")), (support::Bytes{1, 2, 3}));
}

TEST(Win32Rename, AnotherFileDiffersOnlyInCaseFromTheTarget) {
    // "Y.mp3" names the existing "y.mp3" on this file system: it must not be replaced.
    support::TempFolder folder;
    folder.Write("x.mp3", {1});
    folder.Write("y.mp3", {2});
    EXPECT_EQ(FailureOf([&] { tag::RenameNoReplace(folder.At("x.mp3"), folder.At("Y.mp3")); }),
              tag::kFileAlreadyExists);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"x.mp3", "y.mp3"}));
    EXPECT_EQ(support::Read(folder.At("y.mp3")), support::Bytes{2});
}

TEST(Win32File, AFileInUseElsewhereIsNotCalledWriteProtected) {
    // Another program holds the file without sharing it: the system's reason reaches the
    // user, not "write-protected".
    support::TempFolder folder;
    const std::u16string path = folder.Write("busy.mp3", support::Audio(200));
    const HANDLE other = CreateFileW(Wide(path).c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                     FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);
    // The number is kept and the other handle closed before anything is checked, so the file is
    // free again whatever the outcome.
    const int number = FailureOf([&] { tag::File(path, tag::File::Mode::ReadWrite); });
    CloseHandle(other);
    EXPECT_NE(number, 0);
    // This is the number that a read-only file and a folder give in the tests above; a sharing
    // conflict must stay distinguishable from them.
    EXPECT_NE(number, tag::kPathFileAccess);
}

TEST(Win32File, WideAndLongNames) {
    support::TempFolder folder;
    // A detour through a Western code page such as 1252 would lose the Japanese characters.
    const std::u16string wide = Core(folder.path()) + u"\\Grüße – 東京 €.mp3";
    {
        // Made with the system call, so that the name on disk does not depend on the functions
        // under test.
        const HANDLE made = CreateFileW(Wide(wide).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                        FILE_ATTRIBUTE_NORMAL, nullptr);
        ASSERT_NE(made, INVALID_HANDLE_VALUE);
        DWORD put = 0;
        WriteFile(made, "abcd", 4, &put, nullptr);
        CloseHandle(made);
    }
    EXPECT_EQ(tag::File(wide, tag::File::Mode::Read).length(), 4);
    const std::u16string renamed = Core(folder.path()) + u"\\Überall ß.mp3";
    tag::RenameNoReplace(wide, renamed);
    EXPECT_EQ(WideNames(folder.path()), std::vector<std::u16string>{u"Überall ß.mp3"});

    // A path past MAX_PATH (260) characters.
    std::u16string deep = Core(folder.path());
    // Each round adds a separator and 60 letters: 5 * 61 = 305 characters, already past the limit
    // whatever the length of the temporary folder's path, while each single name stays well within
    // what the file system takes.
    for (int i = 0; i < 5; ++i) {
        deep += u"\\" + std::u16string(60, static_cast<char16_t>(u'a' + i));
        // The prefix lifts the length limit for this call, but it also switches off path
        // normalisation, so the path must be absolute and use backslashes only.
        ASSERT_TRUE(CreateDirectoryW((L"\\\\?\\" + Wide(deep)).c_str(), nullptr));
    }
    const std::u16string longPath = deep + u"\\lang.mp3";
    ASSERT_GT(longPath.size(), static_cast<std::size_t>(MAX_PATH));
    // Only the target needs the prefix. The calls below get the long path without it, as they must
    // cope with that themselves.
    ASSERT_TRUE(MoveFileW(Wide(renamed).c_str(), (L"\\\\?\\" + Wide(longPath)).c_str()));
    EXPECT_TRUE(tag::IsRegularFile(longPath));
    tag::File file(longPath, tag::File::Mode::ReadWrite);
    const char z = 'z';
    // Offsets count from 0: the file holds bytes 0 to 3, so writing at 4 appends one. The open
    // object still reports 4 afterwards, and only a new opening sees 5.
    file.WriteAt(4, &z, 1);
    EXPECT_EQ(file.length(), 4);
    file.Close();
    EXPECT_EQ(tag::File(longPath, tag::File::Mode::Read).length(), 5);
    // Here both the source and the target are past the limit.
    tag::RenameNoReplace(longPath, deep + u"\\kurz.mp3");
    EXPECT_TRUE(tag::IsRegularFile(deep + u"\\kurz.mp3"));
    EXPECT_FALSE(tag::IsRegularFile(longPath));
}

}  // namespace
