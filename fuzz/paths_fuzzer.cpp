// The path functions take any text: they never crash, and what they return fits together.
#include <algorithm>
#include <cstdint>
#include <exception>

#include "check.h"
#include "failure.h"
#include "modulvask.h"
#include "text.h"

namespace {

bool IsPrefix(const std::u16string& prefix, const std::u16string& text) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

void CheckPath(const std::u16string& path) {
    using namespace modUlvask;
    const std::u16string folder = GetFolder(path);
    const std::u16string name = GetFileTitle(path, true);
    const std::u16string title = GetFileTitle(path, false);
    const std::u16string extension = GetExtension(path);

    FUZZ_CHECK(folder + name == path);
    FUZZ_CHECK(folder.empty() || folder.back() == u'/');
    FUZZ_CHECK(name.find(u'/') == std::u16string::npos);
    FUZZ_CHECK(IsPrefix(title, name));
    FUZZ_CHECK(title == name || (name.size() > title.size() && name[title.size()] == u'.'));
    FUZZ_CHECK(!title.empty() || name.empty());
    FUZZ_CHECK(extension.size() <= path.size());
    FUZZ_CHECK(extension.find(u'.') == std::u16string::npos);
    FUZZ_CHECK(GetExtension(extension) == extension);
    FUZZ_CHECK(!FileExists(u""));
    (void)FileExists(path);

    // UTF-8 for the system and back: one character per character, U+FFFD for a lone
    // surrogate, and a second trip changes nothing.
    const std::u16string back = tag::FromUtf8(tag::ToUtf8(path));
    FUZZ_CHECK(back.size() <= path.size());
    FUZZ_CHECK(tag::FromUtf8(tag::ToUtf8(back)) == back);

    // A rename of a file that is not there is refused before anything is touched.
    try {
        RenameInFolder(u"/nonexistent-tolvaren-fuzz/x.mp3", name);
        FUZZ_CHECK(!"renamed a file that does not exist");
    } catch (const tag::Failure& failure) {
        FUZZ_CHECK(failure.number() == tag::kBadFileName || failure.number() == tag::kFileNotFound);
        FUZZ_CHECK(!failure.description().empty());
    }
    try {
        RenameInFolder(u"/nonexistent-tolvaren-fuzz/x.mp3", path);
        FUZZ_CHECK(!"renamed a file that does not exist");
    } catch (const tag::Failure& failure) {
        const bool refusedName = path.find(u'/') != std::u16string::npos || path.empty();
        FUZZ_CHECK(!refusedName || failure.number() == tag::kBadFileName);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckPath(tag::FromUtf8(fuzz::AsBytes(data, size)));
    CheckPath(fuzz::AsUtf16(data, size));
    return 0;
}
