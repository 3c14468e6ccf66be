/*
 * Runs the modUlvask functions for splitting names and for reading, saving, adding and renaming
 * against real files in a temporary folder, then compares the bytes left on disk. A typical path
 * goes from ReadTag, which fills a record and returns an optional file id, through a change to the
 * record, to WriteTag, which takes that id and, where given, the 128 bytes seen at load time. Read
 * and rename problems come back as failure codes, save problems as recorded messages. The second
 * half needs POSIX calls for FIFOs, links, devices and user changes, and runs calls that could
 * block in a child process.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <utility>

#include "failure.h"
#include "messages.h"
#include "modulvask.h"
#include "support.h"
#include "text.h"

#ifndef _WIN32
#include <pwd.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {

using support::Bytes;
using support::Describe;
using support::FailureOf;

// Records what WriteTag shows instead of showing it.
class TagFileTest : public testing::Test {
protected:
    // Each test gets a fixture object of its own, so it starts with an empty folder and no
    // messages.
    support::TempFolder folder;
    support::MessageRecorder recorder;
    // A reference into the recorder, so it must be declared after it: members are initialised in
    // the order of declaration. Messages pile up during a test, which is why loops clear them
    // between cases.
    std::vector<support::Message>& messages = recorder.messages;
};

// tm_year counts from 1900, so 125 gives "2025". Local time is used, not UTC, which matters around
// New Year.
std::string ThisYear() {
    const std::time_t now = std::time(nullptr);
    return std::to_string(std::localtime(&now)->tm_year + 1900);
}

// The extension is whatever follows the last dot of the whole path, in lower case, even when that
// dot stands in a folder name: "/music.d/readme" gives "d/readme". Without a dot the whole path
// comes back. The title loses its extension unless nothing would remain, so ".mp3" stays ".mp3".
// The folder keeps its closing separator, so folder and name together give the path again.
TEST(Paths, SplitNames) {
    struct Case {
        std::u16string path, extension, title, name, folder;
    };
    const Case cases[] = {
        {u"/music/05 - Song.mp3", u"mp3", u"05 - Song", u"05 - Song.mp3", u"/music/"},
        {u"/music/.mp3", u"mp3", u".mp3", u".mp3", u"/music/"},
        {u"/music/a.MP3", u"mp3", u"a", u"a.MP3", u"/music/"},
        {u"/music/a.mp3.bak", u"bak", u"a.mp3", u"a.mp3.bak", u"/music/"},
        {u"/music.d/readme", u"d/readme", u"readme", u"readme", u"/music.d/"},
        {u"Song.ÄÖÜ", u"äöü", u"Song", u"Song.ÄÖÜ", u""},
        {u"NOEXT", u"noext", u"NOEXT", u"NOEXT", u""},
        {u"/music/", u"/music/", u"", u"", u"/music/"},
        {u"", u"", u"", u"", u""},
#ifdef _WIN32
        {u"C:\\Music\\05 - Song.mp3", u"mp3", u"05 - Song", u"05 - Song.mp3", u"C:\\Music\\"},
        {u"C:\\Music/x.mp3", u"mp3", u"x", u"x.mp3", u"C:\\Music/"},
#else
        // A backslash is an ordinary character in a name here.
        {u"/m/a\\b.mp3", u"mp3", u"a\\b", u"a\\b.mp3", u"/m/"},
#endif
    };
    for (const Case& c : cases) {
        // The path in UTF-8 goes into the failure text, since the loop would otherwise not tell
        // which case failed.
        const std::string at = tag::ToUtf8(c.path);
        EXPECT_EQ(modUlvask::GetExtension(c.path), c.extension) << at;
        // The flag says whether the extension stays: false gives "05 - Song", true gives "05 -
        // Song.mp3".
        EXPECT_EQ(modUlvask::GetFileTitle(c.path, false), c.title) << at;
        EXPECT_EQ(modUlvask::GetFileTitle(c.path, true), c.name) << at;
        EXPECT_EQ(modUlvask::GetFolder(c.path), c.folder) << at;
    }
}

// The file is empty and its name starts with a dot, so neither length nor a hidden name may count
// against it. The folder itself, an empty path and a missing name are all answered with false
// rather than a failure.
TEST_F(TagFileTest, FileExistsOnlyForFiles) {
    const std::u16string path = folder.Write(".hidden.mp3", {});
    EXPECT_TRUE(modUlvask::FileExists(path));
    EXPECT_FALSE(modUlvask::FileExists(u""));
    EXPECT_FALSE(modUlvask::FileExists(folder.At("")));
    EXPECT_FALSE(modUlvask::FileExists(folder.At("missing.mp3")));
}

TEST_F(TagFileTest, ReadsATagWithoutChangingTheFile) {
    // The helper builds a whole 128-byte tag. The title field starts at byte 3, behind "TAG", and
    // the artist field at byte 33, 30 bytes later; the two copies below write into these fields.
    Bytes tagBytes = support::Tag{.track = 9, .genre = 17}.bytes();
    std::copy_n("Song", 4, tagBytes.begin() + 3);
    // In Windows-1252, 0x80 is the euro sign and 0xE4 is "ä". In Latin-1, 0x80 would be a control
    // character, so this byte shows which of the two tables the reader uses.
    std::copy_n("\x80\xE4", 2, tagBytes.begin() + 33);
    const Bytes contents = support::Audio(1000) + tagBytes;
    // The capital extension must be accepted too, which relies on GetExtension giving lower case.
    const std::u16string path = folder.Write("a.MP3", contents);

    tag::TagRecord record;
    modUlvask::ReadTag(path, record);

    // Text fields in a record have a fixed width: the 4 letters of "Song" are followed by 26
    // spaces to make 30.
    EXPECT_EQ(record.Title.str(), u"Song" + std::u16string(26, u' '));
    EXPECT_EQ(record.Artist.str().substr(0, 3), u"€ä ");
    EXPECT_EQ(record.Track[0], char16_t{9});
    EXPECT_EQ(record.Genre, 17);
    EXPECT_EQ(support::Read(path), contents);
    EXPECT_TRUE(messages.empty());
}

TEST_F(TagFileTest, UntaggedFileGetsTheDefaultTag) {
    // With 300 bytes of audio the tag begins at offset 300, its record at 303 and its comment at
    // 397. The fixed offsets below depend on this length.
    const Bytes audio = support::Audio(300);
    const std::u16string path = folder.Write("05 - Song.mp3", audio);

    tag::TagRecord record;
    // The read itself writes here: a file without a tag gets one appended, and the record is
    // filled with the same values.
    modUlvask::ReadTag(path, record);

    const Bytes after = support::Read(path);
    ASSERT_EQ(after.size(), audio.size() + 128);
    EXPECT_TRUE(std::equal(audio.begin(), audio.end(), after.begin()));
    // Takes an offset within the tag and adds the 300 bytes of audio before it.
    const auto text = [&](std::ptrdiff_t offset, std::ptrdiff_t n) {
        return std::string(after.begin() + 300 + offset, after.begin() + 300 + offset + n);
    };
    EXPECT_EQ(text(0, 3), "TAG");
    EXPECT_EQ(text(3, 30), "05 - Song" + std::string(21, ' '));
    EXPECT_EQ(text(33, 60), std::string(60, '\0'));  // artist and album stay NUL
    EXPECT_EQ(text(93, 4), ThisYear());
    EXPECT_EQ(text(97, 28), "TAG created by Brevonika    ");
    EXPECT_EQ(after[300 + 125], 0);  // zero byte
    EXPECT_EQ(after[300 + 126], 5);  // track from the name
    EXPECT_EQ(after[300 + 127], 0);  // genre "Blues"
    // From 303 to the end are the 125 bytes after "TAG". They must match the record handed back,
    // or the caller would show something other than what is stored.
    EXPECT_EQ(after.substr(303), support::RecordOf(record));
    EXPECT_TRUE(messages.empty());

    // Tagged now: reading again changes nothing, and saving rewrites only the record.
    tag::TagRecord again;
    modUlvask::ReadTag(path, again);
    EXPECT_EQ(again, record);
    EXPECT_EQ(support::Read(path), after);

    again.Comment = u"neu";
    modUlvask::WriteTag(path, again);
    const Bytes saved = support::Read(path);
    ASSERT_EQ(saved.size(), after.size());
    // Everything up to 125 bytes before the end, here the audio and the "TAG" marker, must be as
    // it was. The comment field checked next is 28 bytes wide, 397 to 424, since the zero byte and
    // the track take the last two of its 30.
    EXPECT_TRUE(std::equal(after.begin(), after.end() - 125, saved.begin()));
    EXPECT_EQ(std::string(saved.begin() + 397, saved.begin() + 425), "neu" + std::string(25, ' '));
}

TEST_F(TagFileTest, DefaultTagKeepsTheNameWhileTheFileHoldsWhatItCan) {
    const std::u16string path = folder.Write("日本語 ça.mp3", support::Audio(300));
    tag::TagRecord record;
    modUlvask::ReadTag(path, record);
    // The record keeps the name's letters; the file holds '?' for those without a
    // Windows-1252 code, and a later read gives what the file holds.
    EXPECT_EQ(record.Title.str(), u"日本語 ça" + std::u16string(24, u' '));
    const Bytes after = support::Read(path);
    // The "a" is written as \x61 because a hex escape takes in every hex digit that follows:
    // "\xE7a" would be read as one number too large for a char. The six characters of the name
    // leave 24 spaces.
    EXPECT_EQ(after.substr(303, 30), "??? \xE7\x61" + std::string(24, ' '));  // "??? ça"
    EXPECT_EQ(after.substr(303), support::RecordOf(record));
    tag::TagRecord again;
    modUlvask::ReadTag(path, again);
    // What was replaced by '?' cannot come back from the file, so this record differs from the
    // first one although the file is unchanged.
    EXPECT_EQ(again.Title.str(), u"??? ça" + std::u16string(24, u' '));
    EXPECT_EQ(support::Read(path), after);
}

// The 128 bytes of audio are also the shortest length that can take a tag; one byte less is
// refused. The file doubles to 256.
TEST_F(TagFileTest, NameWithoutANumberGivesTrackZero) {
    const std::u16string path = folder.Write("Intro.mp3", support::Audio(128));
    tag::TagRecord record;
    modUlvask::ReadTag(path, record);
    EXPECT_EQ(record.Track[0], u'\0');
    EXPECT_EQ(support::Read(path).size(), 256u);
}

// The last extension decides: ".mp3" earlier in the name does not make "a.mp3.bak" an MP3 file.
// The record passed in must keep its default values, and no id comes back.
TEST_F(TagFileTest, OtherExtensionsAreNeitherReadNorChanged) {
    const Bytes contents = support::Audio(500);
    const std::u16string path = folder.Write("a.mp3.bak", contents);
    tag::TagRecord record;
    modUlvask::ReadTag(path, record);
    EXPECT_EQ(record, tag::TagRecord{});
    EXPECT_EQ(support::Read(path), contents);
    // Not even read: a folder or a missing file with that name is no failure, and nothing
    // is made.
    std::filesystem::create_directory(folder.path() / "folder.txt");
    EXPECT_EQ(modUlvask::ReadTag(folder.At("folder.txt"), record), std::nullopt);
    EXPECT_EQ(modUlvask::ReadTag(folder.At("missing.txt"), record), std::nullopt);
    EXPECT_EQ(modUlvask::ReadTag(u"", record), std::nullopt);
    EXPECT_EQ(record, tag::TagRecord{});
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"a.mp3.bak", "folder.txt"}));
    EXPECT_TRUE(std::filesystem::is_empty(folder.path() / "folder.txt"));
}

// In the first two cases the audio is long enough and the number leading the name is at fault:
// 2009 is an invalid argument, and 99999999999, too large for 32 bits, an overflow. The other two
// are shorter than 128 bytes. Each failure has to come before anything is appended, or the file
// would keep part of a default tag.
TEST_F(TagFileTest, ReadFailuresLeaveTheFileAlone) {
    struct Case {
        std::string name;
        Bytes contents;
        int failure;
    };
    const Case cases[] = {
        {"2009 Live.mp3", support::Audio(400), tag::kInvalidArgument},
        {"99999999999 Live.mp3", support::Audio(400), tag::kOverflow},
        {"short.mp3", support::Audio(100), tag::kBadRecordNumber},
        {"empty.mp3", {}, tag::kBadRecordNumber},
    };
    for (const Case& c : cases) {
        const std::u16string path = folder.Write(c.name, c.contents);
        tag::TagRecord record;
        EXPECT_EQ(FailureOf([&] { modUlvask::ReadTag(path, record); }), c.failure) << c.name;
        EXPECT_EQ(support::Read(path), c.contents) << c.name;
    }
    tag::TagRecord record;
    EXPECT_EQ(FailureOf([&] { modUlvask::ReadTag(folder.At("missing.mp3"), record); }),
              tag::kFileNotFound);
    // Opening the file for reading and writing must not create it as a side effect.
    EXPECT_FALSE(std::filesystem::exists(folder.path() / "missing.mp3"));
    // ReadTag reports by failing and leaves it to its caller to tell the user, whereas WriteTag
    // shows its messages itself.
    EXPECT_TRUE(messages.empty());
}

// Without an id from an earlier load there is nothing to miss, so the call stays silent. With an
// id, a file that has gone brings an error message.
TEST_F(TagFileTest, WriteToAMissingFileDoesNothing) {
    tag::TagRecord record;
    modUlvask::WriteTag(folder.At("missing.mp3"), record);
    modUlvask::WriteTag(u"", record);
    EXPECT_TRUE(folder.Names().empty());
    EXPECT_TRUE(messages.empty());
}

// WriteTag does not look at the extension of an ordinary file, while ReadTag would leave
// "notes.txt" alone. The 130 bytes end in no tag, so the new one goes behind them.
TEST_F(TagFileTest, WriteAppendsToAnyUntaggedFile) {
    const Bytes contents = support::Audio(130);
    const std::u16string path = folder.Write("notes.txt", contents);
    tag::TagRecord record;
    record.Title = u"x";
    modUlvask::WriteTag(path, record);
    EXPECT_EQ(support::Read(path), contents + "TAG" + support::RecordOf(record));
    EXPECT_TRUE(messages.empty());
}

// A file that was not read gets a tag only where it has none: one it has was never shown.
TEST_F(TagFileTest, AddTagAppendsButNeverOverwrites) {
    tag::TagRecord record;
    record.Title = u"x";
    const Bytes untagged = support::Audio(130);
    const Bytes tagged =
        support::Audio(130) + support::Tag{"Old", "Artist", "", "", "", 9, 17}.bytes();
    struct Case {
        const char* name;
        Bytes contents;
        Bytes after;
        std::string shown;
    };
    const Case cases[] = {
        {"notes.txt", untagged, untagged + "TAG" + support::RecordOf(record), ""},
        {"song.mp3.bak", tagged, tagged,
         "warning|MP3-TAG speichern|Die Datei ist keine MP3-Datei und hat schon ein Tag, das "
         "nicht angezeigt wurde. Es wurde nicht überschrieben.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::u16string path = folder.Write(c.name, c.contents);
        modUlvask::AddTag(path, record);
        EXPECT_EQ(support::Read(path), c.after);
        EXPECT_EQ(Describe(messages), c.shown);
        messages.clear();
    }
    // Neither a missing file nor an empty path may create anything or show a message.
    modUlvask::AddTag(folder.At("missing.txt"), record);
    modUlvask::AddTag(u"", record);
    EXPECT_EQ(folder.Names(), (std::vector<std::string>{"notes.txt", "song.mp3.bak"}));
    EXPECT_TRUE(messages.empty());
}

// Such a file can never get a tag: the message says why, not the platform's words for a
// position before the start of the file.
TEST_F(TagFileTest, WriteToAShortFileSaysItIsTooShort) {
    // 127 is the longest length still refused: the last 128 bytes could not be looked at.
    for (const std::size_t size : {std::size_t{0}, std::size_t{100}, std::size_t{127}}) {
        SCOPED_TRACE(size);
        const Bytes contents = support::Audio(size);
        const std::u16string path = folder.Write("short.txt", contents);
        EXPECT_EQ(modUlvask::WriteTag(path, tag::TagRecord{}), modUlvask::Saved::NotWritten);
        EXPECT_EQ(modUlvask::AddTag(path, tag::TagRecord{}), modUlvask::Saved::NotWritten);
        EXPECT_EQ(support::Read(path), contents);
        const std::string shown =
            "error|MP3-TAG speichern|Die Datei ist zu kurz für ein MP3-Tag: sie hat weniger als "
            "128 Byte.\n";
        // Each of the two calls shows the message once, so it appears twice.
        EXPECT_EQ(Describe(messages), shown + shown);
        messages.clear();
    }
}

// An APEv2 tag's header or footer begins with "APETAGEX": when that begins 131 bytes from
// the end, the "TAG" in it is no ID3v1 tag.
TEST_F(TagFileTest, TheTagInAnApeTagIsNoTag) {
    // Lowest byte first: 2000, or 0x7D0, becomes D0 07 00 00.
    const auto le32 = [](std::uint32_t value) {
        Bytes bytes(4, '\0');
        for (std::size_t i = 0; i < 4; ++i) {
            bytes[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
        }
        return bytes;
    };
    // 4 bytes of length, 4 of flags, 6 for the key and 53 for the value make 67. The length 6
    // takes in the NUL that ends "Title". The value is 53 long so that the whole APE tag comes to
    // 131 bytes.
    const Bytes item = le32(53) + le32(0) + std::string("Title", 6) + std::string(53, 'v');
    // Gives 32 bytes: 8 for the name, four numbers of 4 bytes each and 8 zero bytes. The size
    // field counts the item and the footer but not the header, so it is 67 + 32 = 99. Header and
    // footer differ in their flags alone.
    const auto frame = [&](std::uint32_t flags) {
        return "APETAGEX" + le32(2000) + le32(static_cast<std::uint32_t>(item.size() + 32)) +
               le32(1) + le32(flags) + std::string(8, '\0');
    };
    const Bytes ape = frame(0xA0000000) + item + frame(0x80000000);
    // 32 + 67 + 32 = 131. The "TAG" within "APETAGEX" is 3 bytes in, so it lies exactly 128 from
    // the end, where an ID3v1 tag would begin. With another length the cases below would pass
    // without testing this.
    ASSERT_EQ(ape.size(), 131u);
    const Bytes song = support::Tag{"Song", "", "", "", "", 3, 17}.bytes();
    const Bytes audio = support::Audio(300);
    struct Case {
        const char* what;
        Bytes contents;
        bool tagged;
    };
    // The cases cover both sides of the check on the 3 bytes before "TAG". When the APE tag is the
    // whole file, those bytes are its very first; in a file of 128 bytes there are none, and the
    // tag still counts. "APE" before the song's tag reads "APETAGSo", which is not the full name.
    const Case cases[] = {
        {"APE tag at the end", audio + ape, false},
        {"APE tag as the whole file", ape, false},
        {"APE tag, then an ID3v1 tag", audio + ape + song, true},
        // Only a whole "APETAGEX" is an APE tag's: three letters alone before a tag are audio.
        {"APE before a tag", audio + "APE" + song, true},
        {"128 bytes: no room for APETAGEX", song, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::u16string path = folder.Write("07 Lied.mp3", c.contents);
        tag::TagRecord record;
        modUlvask::TagBytes left{};
        // The third argument receives the last 128 bytes as they stand after the read, so a
        // default tag just appended is already in them. A later save can compare against these.
        modUlvask::ReadTag(path, record, &left);
        const Bytes after = support::Read(path);
        const Bytes last(left.begin(), left.end());
        EXPECT_EQ(last, after.substr(after.size() - 128));
        if (c.tagged) {
            EXPECT_EQ(after, c.contents);
            EXPECT_EQ(record.Title.str(), u"Song" + std::u16string(26, u' '));
        } else {
            ASSERT_EQ(after.size(), c.contents.size() + 128);
            EXPECT_EQ(after.substr(0, c.contents.size()), c.contents);
            // 33 bytes are the marker and the title: "TAG", then the 7 characters of "07 Lied"
            // with 23 spaces.
            EXPECT_EQ(after.substr(c.contents.size(), 33), "TAG07 Lied" + std::string(23, ' '));
            EXPECT_EQ(after[after.size() - 2], 7);
            // Saved again, the tag behind the APE tag is the one overwritten.
            record.Artist = u"Neu";
            EXPECT_EQ(modUlvask::WriteTag(path, record), modUlvask::Saved::Written);
            // One tag behind the old contents, not two: the save found the appended tag and
            // replaced it.
            EXPECT_EQ(support::Read(path), c.contents + "TAG" + support::RecordOf(record));
        }
        EXPECT_TRUE(messages.empty());
    }
    // Without a tag read first, a save also appends behind the APE tag.
    const std::u16string path = folder.Write("notes.txt", audio + ape);
    tag::TagRecord record;
    record.Title = u"x";
    EXPECT_EQ(modUlvask::WriteTag(path, record), modUlvask::Saved::Written);
    EXPECT_EQ(support::Read(path), audio + ape + "TAG" + support::RecordOf(record));
}

// The last 128 bytes changed since the load: written only on a yes, and asked again if they
// change once more while the question is open.
TEST_F(TagFileTest, ATagChangedMeanwhileIsOverwrittenOnlyOnYes) {
    // Both versions are 428 bytes long, so one written over the other leaves nothing behind and
    // differs in the tag alone.
    const Bytes loaded = support::Audio(300) + support::Tag{"Song", "", "", "", "", 3, 17}.bytes();
    const Bytes other = support::Audio(300) + support::Tag{"Other", "", "", "", "", 4, 5}.bytes();
    const std::u16string path = folder.Write("a.mp3", loaded);
    tag::TagRecord record;
    modUlvask::TagBytes left{};
    const std::optional<tag::FileId> id = modUlvask::ReadTag(path, record, &left);
    record.Title = u"Mine";
    const Bytes mine = support::WithTag(loaded, record);

    std::vector<std::string> asked;
    std::vector<bool> answers;
    std::function<void()> meanwhile;
    // Stands in for the dialog: it notes the question, lets the file change while the question is
    // open, then gives the next prepared answer, or no when none is left.
    tag::SetQuestionFunction([&](const std::string& text, const std::string& title) {
        asked.push_back(title + "|" + text);
        if (meanwhile) {
            // Emptied before it is called, so the file changes during the first question and not
            // again during the second.
            std::exchange(meanwhile, nullptr)();
        }
        const bool yes = !answers.empty() && answers.front();
        if (!answers.empty()) {
            answers.erase(answers.begin());
        }
        return yes;
    });
    const std::string question =
        "MP3-TAG speichern|Das Tag dieser Datei wurde inzwischen von einem anderen Programm "
        "geändert. Soll es durch die Angaben in diesem Fenster ersetzt werden?";
    // Opened for reading and writing, the file is changed in place and keeps its identity. A new
    // file under the same name would not match the id, and the save would end with an error
    // instead of a question.
    const auto rewrite = [&](const Bytes& bytes) {
        std::fstream file(std::filesystem::path(path),
                          std::ios::in | std::ios::out | std::ios::binary);
        file.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    };

    // Unchanged: no question.
    EXPECT_EQ(modUlvask::WriteTag(path, record, id, &left), modUlvask::Saved::Written);
    EXPECT_EQ(support::Read(path), mine);
    EXPECT_TRUE(asked.empty());

    rewrite(other);
    // Kept means the user said no: the other program's tag stays and no message follows.
    // NotWritten is the result when a file is too short.
    EXPECT_EQ(modUlvask::WriteTag(path, record, id, &left), modUlvask::Saved::Kept);
    EXPECT_EQ(support::Read(path), other);
    EXPECT_EQ(asked, std::vector<std::string>{question});

    // Yes, but meanwhile the tag changed once more: asked again.
    asked.clear();
    // The yes was given for the tag of `other`, but by then the file holds `loaded` again. It does
    // not cover those bytes, so a second question follows, and its no leaves them in place.
    answers = {true, false};
    meanwhile = [&] { rewrite(loaded); };
    EXPECT_EQ(modUlvask::WriteTag(path, record, id, &left), modUlvask::Saved::Kept);
    EXPECT_EQ(support::Read(path), loaded);
    EXPECT_EQ(asked, (std::vector<std::string>{question, question}));

    // Nothing installed to ask: the answer is no.
    tag::SetQuestionFunction({});
    rewrite(other);
    EXPECT_EQ(modUlvask::WriteTag(path, record, id, &left), modUlvask::Saved::Kept);
    EXPECT_EQ(support::Read(path), other);
    EXPECT_TRUE(messages.empty());
}

// The file is a single byte, so a rename does not depend on a tag. Names that hold a separator,
// are empty or stand for a folder are refused, and the file keeps the name from the first rename.
TEST_F(TagFileTest, RenameStaysInTheFolder) {
    const std::u16string path = folder.Write("x.mp3", {1});
    const std::u16string renamed = modUlvask::RenameInFolder(path, u"03 - Intro.mp3");
    EXPECT_EQ(renamed, folder.At("03 - Intro.mp3"));
    for (const std::u16string name : {u"../evil.mp3", u"a/b.mp3", u"", u".", u".."}) {
        EXPECT_EQ(FailureOf([&] { modUlvask::RenameInFolder(renamed, name); }), tag::kBadFileName);
    }
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"03 - Intro.mp3"});
}

#ifndef _WIN32

using support::InChild;

// Write protection and a file-size limit are real faults: tests/faults/real_faults_test.cpp.

TEST_F(TagFileTest, WriteToAFolderOrAFifoDoesNothing) {
    const std::string fifo = (folder.path() / "pipe.mp3").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    modUlvask::WriteTag(folder.At(""), tag::TagRecord{});
    modUlvask::WriteTag(folder.At("pipe.mp3"), tag::TagRecord{});
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"pipe.mp3"});
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
    EXPECT_TRUE(messages.empty());
}

TEST_F(TagFileTest, WritesAFileOwnedBySomeoneElse) {
    if (getuid() != 0) {
        GTEST_SKIP() << "only root can hand another user a file of its own";
    }
    // Holds the audio and the marker alone. 125 zero bytes complete the tag on disk, so the
    // expected result is this prefix followed by the new record.
    const Bytes tagged = support::Audio(200) + "TAG";
    const std::u16string path = folder.Write("shared.mp3", tagged + Bytes(125, '\0'));
    // The file still belongs to root, but anyone may now write to it and enter the folder. The
    // right to write must be enough for a save; nothing in it may depend on owning the file.
    std::filesystem::permissions(folder.path(), std::filesystem::perms::all);
    std::filesystem::permissions(tag::ToUtf8(path), std::filesystem::perms::all);
    tag::TagRecord record;
    record.Title = u"neu";
    // Root in a user namespace of its own (unshare -r, as reprotest builds) is root over the
    // users that namespace maps alone: nobody is not among them, so there is no one to hand
    // the file to, and the case cannot run.
    static constexpr char kNoOtherUser[] = "root cannot change user here: ";
    // The user is changed in a child so that the tests after this one still run as root. Messages
    // recorded there do not reach this process, so the child returns them as text.
    const std::string shown = InChild([&] {
        // An empty text means the change worked. Otherwise the reason is returned behind a fixed
        // prefix, which tells it apart from messages of the save and leads to a skip.
        if (const std::string refused = support::BecomeUnprivileged(); !refused.empty()) {
            return kNoOtherUser + refused;
        }
        modUlvask::WriteTag(path, record);
        return Describe(messages);
    });
    if (shown.starts_with(kNoOtherUser)) {
        GTEST_SKIP() << shown;
    }
    EXPECT_EQ(shown, "");
    EXPECT_EQ(support::Read(path), tagged + support::RecordOf(record));
}

// Runs `body` in a child that is killed when it takes longer than a few seconds: a guard
// against a call that blocks for ever, not a speed check.
std::string Guarded(const std::function<std::string()>& body) {
    return InChild([&] {
        // The signal ends the process by default. Set inside the child, it cannot stop the test
        // program itself.
        alarm(10);
        return body();
    });
}

// Adds two folders side by side, with links in "music" and the files they lead to in "home", so a
// link and its target differ in both name and folder.
class LinkTest : public TagFileTest {
protected:
    void SetUp() override {
        TagFileTest::SetUp();
        std::filesystem::create_directory(folder.path() / "music");
        std::filesystem::create_directory(folder.path() / "home");
    }
    // A relative target is resolved from the folder of the link, so "../home/song.mp3" leads from
    // "music" to "home". The path returned is that of the link.
    std::u16string Link(const std::string& name, const std::string& target) {
        std::filesystem::create_symlink(target, folder.path() / "music" / name);
        return folder.At("music/" + name);
    }
    bool IsLink(const std::string& name) {
        return std::filesystem::is_symlink(folder.path() / "music" / name);
    }
};

// The link is named like an MP3 file every time, so the refusal must come from what it leads to: a
// file of another kind, a FIFO, a folder or a device. Reading fails with a bad file name; saving
// without an id does nothing and says nothing.
TEST_F(LinkTest, ALinkToAnythingButAnMp3FileIsNeitherReadNorWritten) {
    // Long enough to take a tag, so it would grow by 128 bytes if the link were followed.
    const Bytes profile = support::Audio(300);
    folder.Write("home/.bashrc", profile);
    const std::string fifo = (folder.path() / "home" / "pipe").string();
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    const std::string targets[] = {"../home/.bashrc", "../home/pipe", "../home", "/dev/null"};
    for (const std::string& target : targets) {
        const std::u16string link = Link("01 - Intro.mp3", target);
        const std::string shown = Guarded([&] {
            tag::TagRecord record;
            const int failure = FailureOf([&] { modUlvask::ReadTag(link, record); });
            modUlvask::WriteTag(link, tag::TagRecord{});
            return std::to_string(failure) + "|" + Describe(messages);
        });
        EXPECT_EQ(shown, std::to_string(tag::kBadFileName) + "|") << target;
        EXPECT_TRUE(IsLink("01 - Intro.mp3"));
        // Removes the link, not its target, so that the next round can make one under the same
        // name.
        std::filesystem::remove(folder.path() / "music" / "01 - Intro.mp3");
    }
    EXPECT_EQ(support::Read(folder.At("home/.bashrc")), profile);
    EXPECT_TRUE(std::filesystem::is_fifo(fifo));
}

TEST_F(LinkTest, ALinkSwappedInAfterLoadingIsNotWrittenThrough) {
    const Bytes profile = support::Audio(300);
    folder.Write("home/.bashrc", profile);
    const std::u16string song = folder.Write(
        "music/01 - Intro.mp3", support::Audio(200) + support::Tag{.track = 1, .genre = 2}.bytes());
    tag::TagRecord record;
    // The id belongs to the song, not to its path. After the swap the path leads to another file,
    // and the save has to notice this from the id.
    const std::optional<tag::FileId> loaded = modUlvask::ReadTag(song, record);
    ASSERT_TRUE(loaded.has_value());

    std::filesystem::remove(tag::ToUtf8(song));
    Link("01 - Intro.mp3", "../home/.bashrc");
    record.Title = u"neu";
    modUlvask::WriteTag(song, record, loaded);
    EXPECT_EQ(support::Read(folder.At("home/.bashrc")), profile);
    EXPECT_EQ(Describe(messages),
              "error|MP3-TAG speichern|Die Datei wurde inzwischen verschoben, gelöscht oder "
              "ersetzt. Das Tag wurde nicht gespeichert.\n");
}

// The link and its target share the contents but not the name: the title comes from "02 - Lib",
// not from "song", while the bytes go to the target, which grows from 300 to 428.
TEST_F(LinkTest, ALinkToAnMp3FileWorksAsThatFileDoes) {
    const Bytes audio = support::Audio(300);
    const std::u16string song = folder.Write("home/song.mp3", audio);
    const std::u16string link = Link("02 - Lib.mp3", "../home/song.mp3");

    tag::TagRecord record;
    const std::optional<tag::FileId> loaded = modUlvask::ReadTag(link, record);
    ASSERT_TRUE(loaded.has_value());
    // The chosen name gives the default title and track; the tag goes into the file.
    EXPECT_EQ(record.Title.str(), u"02 - Lib" + std::u16string(22, u' '));
    EXPECT_EQ(record.Track[0], u'\x02');
    EXPECT_EQ(support::Read(song).size(), 428u);

    record.Comment = u"neu";
    modUlvask::WriteTag(link, record, loaded);
    const Bytes saved = support::Read(song);
    EXPECT_EQ(std::string(saved.begin() + 397, saved.begin() + 400), "neu");

    // The id was taken through the link and is accepted for it, yet the rename moves the link
    // itself. The target keeps its name and bytes, and the link still holds the same relative
    // path.
    modUlvask::RenameInFolder(link, u"03 - Lib.mp3", loaded);
    EXPECT_TRUE(IsLink("03 - Lib.mp3"));
    EXPECT_EQ(std::filesystem::read_symlink(folder.path() / "music" / "03 - Lib.mp3"),
              "../home/song.mp3");
    EXPECT_EQ(support::Read(song), saved);
    EXPECT_TRUE(messages.empty()) << Describe(messages);
}

TEST_F(TagFileTest, NothingButARegularFileIsReadOrWritten) {
    const std::filesystem::path dir = folder.path();
    struct Kind {
        std::string name;
        std::function<bool(const std::string&)> make;
    };
    // The order matters: the last entry links to "fifo.mp3", which the first one makes.
    const Kind kinds[] = {
        {"fifo.mp3", [](const std::string& p) { return mkfifo(p.c_str(), 0644) == 0; }},
        {"folder.mp3", [](const std::string& p) { return mkdir(p.c_str(), 0755) == 0; }},
        {"socket.mp3",
         [](const std::string& p) { return mknod(p.c_str(), S_IFSOCK | 0644, 0) == 0; }},
        // The device that reads as nothing and swallows every write: a tag would vanish. Only
        // root may make a device node; for anyone else the name leads to the system's own.
        {"device.mp3",
         [](const std::string& p) {
             // A link to the system's device is tried only when the node was refused for lack of
             // privilege; another error counts as a failure of the test.
             return mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0 ||
                    (errno == EPERM && symlink("/dev/null", p.c_str()) == 0);
         }},
        {"link to a fifo.mp3",
         [&](const std::string& p) { return symlink("fifo.mp3", p.c_str()) == 0; }},
    };
    // Making a device node takes a privilege (CAP_MKNOD) an ordinary user lacks.
    std::string skipped;
    // Counts the entries really made. The folder must hold exactly that many at the end, so no
    // call has added or removed one.
    std::size_t made = 0;
    for (const Kind& kind : kinds) {
        const std::string path = (dir / kind.name).string();
        if (!kind.make(path)) {
            if (errno == EPERM && kind.name == "device.mp3") {
                skipped = "no device node can be made here: " + std::string(std::strerror(errno));
                continue;
            }
            ADD_FAILURE() << "could not make " << kind.name << ": " << std::strerror(errno);
            continue;
        }
        ++made;
        const std::string shown = Guarded([&] {
            tag::TagRecord record;
            const int failure =
                FailureOf([&] { modUlvask::ReadTag(folder.At(kind.name), record); });
            modUlvask::WriteTag(folder.At(kind.name), tag::TagRecord{});
            // The kinds need not fail with the same code, so only the fact of a failure is passed
            // on: "1|" means that the read failed and the save showed nothing.
            return std::to_string(failure != 0) + "|" + Describe(messages);
        });
        EXPECT_EQ(shown, "1|") << kind.name;
    }
    EXPECT_EQ(folder.Names().size(), made);
    EXPECT_TRUE(std::filesystem::is_fifo(dir / "fifo.mp3"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "folder.mp3"));
    // The skip waits until the end so that the other kinds are tested first.
    if (!skipped.empty()) {
        GTEST_SKIP() << skipped;
    }
}

TEST_F(TagFileTest, SavesOnlyIntoTheFileThatWasLoaded) {
    const Bytes song = support::Audio(200) + support::Tag{.track = 1, .genre = 2}.bytes();
    const Bytes other =
        support::Audio(300) + support::Tag{.track = 7, .genre = 8, .fill = 'o'}.bytes();
    const std::string replaced =
        "error|MP3-TAG speichern|Die Datei wurde inzwischen verschoben, gelöscht oder "
        "ersetzt. Das Tag wurde nicht gespeichert.\n";
    tag::TagRecord record;
    record.Title = u"neu";
    // Puts the song back under its name and returns the id of that file. The record it reads is
    // dropped, since the tests below save one of their own.
    const auto load = [&] {
        const std::u16string path = folder.Write("a.mp3", song);
        tag::TagRecord shown;
        return modUlvask::ReadTag(path, shown);
    };

    // Another song renamed over it: nothing is written, and the user hears why.
    std::optional<tag::FileId> loaded = load();
    const std::u16string path = folder.At("a.mp3");
    // The path stays the same but now leads to the other song, so a check by name alone would
    // write the tag into the wrong file.
    std::filesystem::rename(tag::ToUtf8(folder.Write("b.mp3", other)), tag::ToUtf8(path));
    modUlvask::WriteTag(path, record, loaded);
    EXPECT_EQ(support::Read(path), other);
    EXPECT_EQ(FailureOf([&] { modUlvask::RenameInFolder(path, u"x.mp3", loaded); }),
              tag::kFileNotFound);
    EXPECT_EQ(folder.Names(), std::vector<std::string>{"a.mp3"});

    // Gone: nothing is made, and the user hears the same.
    std::filesystem::remove(tag::ToUtf8(path));
    modUlvask::WriteTag(path, record, loaded);
    EXPECT_TRUE(folder.Names().empty());
    // One message from each of the two saves. The refused rename between them added none, as it
    // reports by its failure code.
    EXPECT_EQ(Describe(messages), replaced + replaced);

    // Deleted, and another file written under its name: as the loaded file is still held,
    // the system cannot give the new one its number.
    loaded = load();
    messages.clear();
    std::filesystem::remove(tag::ToUtf8(path));
    folder.Write("a.mp3", other);
    modUlvask::WriteTag(path, record, loaded);
    EXPECT_EQ(support::Read(path), other);
    EXPECT_EQ(Describe(messages), replaced);
    std::filesystem::remove(tag::ToUtf8(path));

    // A folder put in its place is not renamed, contents and all.
    std::filesystem::create_directory(tag::ToUtf8(path));
    EXPECT_NE(FailureOf([&] { modUlvask::RenameInFolder(path, u"x.mp3", loaded); }), 0);
    std::filesystem::remove(tag::ToUtf8(path));

    // Appended to by another program, it is still the same file, and saved.
    loaded = load();
    messages.clear();
    // These 10 bytes push the old tag away from the end, so the save finds none there and appends:
    // 328 + 10 + 128 = 466 bytes, with the old tag left in the middle. No bytes from the load are
    // passed, so no question is asked either.
    std::ofstream(tag::ToUtf8(path), std::ios::app | std::ios::binary) << "more audio";
    modUlvask::WriteTag(path, record, loaded);
    const Bytes saved = support::Read(path);
    ASSERT_EQ(saved.size(), song.size() + 10 + 128);
    // The title begins 125 bytes before the end, right behind the marker.
    EXPECT_EQ(std::string(saved.end() - 125, saved.end() - 122), "neu");
    EXPECT_TRUE(messages.empty()) << Describe(messages);
}

#endif

}  // namespace
