/*
 * Holds the genre names as one joined string whose length is checked at compile time, and cuts
 * such a string into separate names, so a name's place in the result is its index.
 */
#include "genres.h"

#include <algorithm>

namespace tag {
namespace {

constexpr std::u16string_view kGenreText =
    u"Blues|Classic Rock|Country|Dance|Disco|Funk|Grunge|Hip-Hop|Jazz|Metal|New Age|Oldies|"
    u"Other|Pop|R&B|Rap|Reggae|Rock|Techno|Industrial|Alternative|Ska|Death Metal|Pranks|"
    u"Soundtrack|Euro-Techno|Ambient|Trip Hop|Vocal|Jazz&Funk|Fusion|Trance|Classical|"
    u"Instrumental|Acid|House|Game|Sound Clip|Gospel|Noise|Alt. Rock|Bass|Soul|Punk|Space|"
    u"Meditative|Instrumental Pop|Instrumental Rock|Ethnic|Gothic|Darkwave|Techno-Industrial|"
    u"Electronic|Pop-Folk|Eurodance|Dream|Southern Rock|Comedy|Cult|Gangsta Rap|Top 40|"
    u"Christian Rap|Pop/Punk|Jungle|Native American|Cabaret|New Wave|Phychedelic|Rave|"
    u"Showtunes|Trailer|Lo-Fi|Tribal|Acid Punk|Acid Jazz|Polka|Retro|Musical|Rock & Roll|"
    u"Hard Rock|Folk|Folk/Rock|National Folk|Swing|Fast-Fusion|Bebob|Latin|Revival|Celtic|"
    u"Blue Grass|Avantegarde|Gothic Rock|Progressive Rock|Psychedelic Rock|Symphonic Rock|"
    u"Slow Rock|Big Band|Chorus|Easy Listening|Acoustic|Humour|Speech|Chanson|Opera|"
    u"Chamber Music|Sonata|Symphony|Booty Bass|Primus|Porn Groove|Satire|Slow Jam|Club|Tango|"
    u"Samba|Folklore|Ballad|power Ballad|Rhythmic Soul|Freestyle|Duet|Punk Rock|Drum Solo|"
    u"A Capella|Euro-House|Dance Hall|Goa|Drum & Bass|Club-House|Hardcore|Terror|indie|"
    u"Brit Pop|Afro-Punk|Polsk Punk|Beat|Christian Gangsta Rap|Heavy Metal|Black Metal|"
    u"Crossover|Comteporary Christian|Christian Rock|Merengue|Salsa|Trash Metal|Anime|JPop|"
    u"Synth Pop";

// 148 names need 147 bars, so adding or dropping a name stops the build until the count agrees;
// reordering names passes unnoticed.
static_assert(std::count(kGenreText.begin(), kGenreText.end(), u'|') + 1 == kGenreCount);

}  // namespace

const std::u16string_view GenreText = kGenreText;

// Empty pieces are kept so that positions hold: "a||b" gives three names, and empty text gives one
// empty name.
std::vector<std::u16string> SplitGenres(std::u16string_view text) {
    std::vector<std::u16string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t bar = text.find(u'|', start);
        // For the last name bar is npos, and substr cuts the oversized length at the end of the
        // text.
        names.emplace_back(text.substr(start, bar - start));
        if (bar == std::u16string_view::npos) {
            return names;
        }
        // After a trailing bar start equals text.size(), which substr still accepts, giving an
        // empty last name.
        start = bar + 1;
    }
}

}  // namespace tag
