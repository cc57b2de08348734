#pragma once

#include <string>

namespace tk {

// What a library file says about itself: names, people, dates and notes,
// kept with its instrument for display. Playback never reads them; every
// load replaces them, and formats without such texts leave them empty.
struct FileInformation {
    std::string Artist;
    std::string Commissioned;
    std::string Comment;
    std::string Rights;
    std::string CreationDate;
    std::string Engineer;
    std::string Genre;
    std::string Keywords;
    std::string Medium;
    std::string Name;
    std::string Product;
    std::string Subject;
    std::string Software;
    std::string Source;
    std::string SourceForm;
    std::string Technician;
    std::string SoundEngine;
    std::string RomName;
};

}  // namespace tk
