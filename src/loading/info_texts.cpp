#include "loading/info_texts.h"

#include <algorithm>
#include <cstring>

namespace tk {

// "isng" and "irom" are SoundFont's own; the rest are the common RIFF texts.
const std::array<InfoTextField, 18> kInfoTextFields = {{
    {"IART", "Artist", &FileInformation::Artist},
    {"ICMS", "Commissioned", &FileInformation::Commissioned},
    {"ICMT", "Comment", &FileInformation::Comment},
    {"ICOP", "Rights", &FileInformation::Rights},
    {"ICRD", "CreationDate", &FileInformation::CreationDate},
    {"IENG", "Engineer", &FileInformation::Engineer},
    {"IGNR", "Genre", &FileInformation::Genre},
    {"IKEY", "Keywords", &FileInformation::Keywords},
    {"IMED", "Medium", &FileInformation::Medium},
    {"INAM", "Name", &FileInformation::Name},
    {"IPRD", "Product", &FileInformation::Product},
    {"ISBJ", "Subject", &FileInformation::Subject},
    {"ISFT", "Software", &FileInformation::Software},
    {"ISRC", "Source", &FileInformation::Source},
    {"ISRF", "SourceForm", &FileInformation::SourceForm},
    {"ITCH", "Technician", &FileInformation::Technician},
    {"isng", "SoundEngine", &FileInformation::SoundEngine},
    {"irom", "RomName", &FileInformation::RomName},
}};

std::string* info_text(FileInformation& info, const char* id)
{
    for (const InfoTextField& field : kInfoTextFields)
        if (std::memcmp(field.Id, id, 4) == 0) return &(info.*field.Text);
    return nullptr;
}

std::string info_text_value(std::string_view body)
{
    body = body.substr(0, kInfoTextLimit);
    return std::string(body.substr(0, std::min(body.find('\0'), body.size())));
}

}  // namespace tk
