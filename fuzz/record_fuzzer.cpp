// Any 125 bytes decode, and encoding the record gives back the same bytes.
#include <algorithm>
#include <cstdint>

#include "check.h"
#include "tagrecord.h"
#include "text.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    tag::RecordBytes bytes{};
    std::copy_n(data, std::min(size, bytes.size()), bytes.begin());

    const tag::TagRecord record = tag::DecodeRecord(bytes);
    FUZZ_CHECK(tag::EncodeRecord(record) == bytes);
    FUZZ_CHECK(tag::DecodeRecord(tag::EncodeRecord(record)) == record);

    // Field by field against the layout table: each character is its byte's decoding.
    const std::u16string title = record.Title.str();
    for (std::size_t i = 0; i < title.size(); ++i) {
        FUZZ_CHECK(title[i] == tag::DecodeCp1252(bytes[i]));
    }
    FUZZ_CHECK(record.ZeroByte == bytes[122]);
    FUZZ_CHECK(record.Track[0] == tag::DecodeCp1252(bytes[123]));
    FUZZ_CHECK(record.Genre == bytes[124]);

    // Stored again in a narrower field, a decoded text keeps its bytes as far as they fit;
    // behind a character beyond 16 bits (one '?', one position) they move on by one.
    tag::TagRecord copy;
    copy.Comment = title;
    copy.Album = u"\U0001F600" + title;
    const tag::RecordBytes stored = tag::EncodeRecord(copy);
    FUZZ_CHECK(std::equal(stored.begin() + 94, stored.begin() + 122, bytes.begin()));
    FUZZ_CHECK(stored[60] == '?');
    FUZZ_CHECK(std::equal(stored.begin() + 61, stored.begin() + 90, bytes.begin()));
    return 0;
}
