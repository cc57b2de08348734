/*
 * Decides which importer a file belongs to from its extension and the first 32 bytes of its
 * content. by_extension gives a first guess from the lowercased extension, and then a series of
 * magic-byte tests overwrite it, so the last test that matches decides. For example, a RIFF file
 * whose type at offset 8 is "EXSCBANK" becomes NativeBank whatever came before. Files shorter than
 * 12 bytes are Unknown, and bytes beyond what was read stay zero.
 */
#include "loading/format_detection.h"

#include <cstring>
#include <string>

#include "platform/files/byte_source.h"
#include "platform/files/path_lookup.h"

namespace tk {

namespace {

struct Head {
    unsigned char bytes[32] = {};
    bool at(std::size_t offset, const char* magic) const
    {
        return std::memcmp(bytes + offset, magic, std::strlen(magic)) == 0;
    }
};

FormatType by_extension(const std::string& ext)
{
    if (ext == ".sfz") return FormatType::Sfz;
    if (ext == ".nki" || ext == ".nkm") return FormatType::Kontakt;
    if (ext == ".wusikprst" || ext == ".bnk") return FormatType::Wusik;
    if (ext == ".sts" || ext == ".p") return FormatType::Sts;
    return FormatType::Unknown;
}

}  // namespace

FormatType detect_format(const platform::ByteSource& file, std::string_view path)
{
    Head h;
    if (file.read_at(0, h.bytes, sizeof h.bytes) < 12) return FormatType::Unknown;
    const std::string ext = platform::lower_extension(path);
    FormatType code = by_extension(ext);
    if (ext == ".exb" && h.at(0, "FORM") && h.at(8, "E5B0")) code = FormatType::EmulatorX;
    if (ext == ".tvn" && h.at(0, "NHDR")) code = FormatType::Tvn;
    if (h.at(0, "CcnK") && (h.at(8, "FPCh") || h.at(8, "FBCh"))) code = FormatType::Halion;
    if (h.at(0, "RIFF")) {
        // RIFF "DLS " files count as DLS only with the .dls extension; with any other extension
        // they are taken as Giga.
        if (h.at(8, "DLS ")) code = ext == ".dls" ? FormatType::Dls : FormatType::Giga;
        if (h.at(8, "APRG")) code = FormatType::Aprg;
        if (h.at(8, "sfbk")) code = FormatType::SoundFont2;
    }
    if (h.at(0, "DASH"))
        code = FormatType::Dash;
    else if (h.at(0, "WusikSND"))
        code = FormatType::Wusik;
    else if (h.at(0, "STH"))
        code = FormatType::Sth;
    else if (h.at(0, "sfp "))
        code = FormatType::SoundFontPacked;
    else if (h.at(0, "Ms10100M") || h.at(0, "Ms10100B"))
        code = FormatType::Ms10100;
    // Zip content alone is not enough here; the extension must also name a Renoise file.
    if ((ext == ".xrni" || ext == ".xrns") && h.at(0, "PK")) code = FormatType::Renoise;
    if (h.at(0, "RIFF") && h.at(8, "EXSCBANK")) code = FormatType::NativeBank;
    return code;
}

}  // namespace tk
