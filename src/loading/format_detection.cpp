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

int by_extension(const std::string& ext)
{
    if (ext == ".sfz") return kFormatTypeSfz;
    if (ext == ".nki" || ext == ".nkm") return kFormatTypeKontakt;
    if (ext == ".wusikprst" || ext == ".bnk") return kFormatTypeWusik;
    if (ext == ".sts" || ext == ".p") return kFormatTypeSts;
    return kFormatTypeUnknown;
}

}  // namespace

int detect_format(const platform::ByteSource& file, std::string_view path)
{
    Head h;
    if (file.read_at(0, h.bytes, sizeof h.bytes) < 12) return kFormatTypeUnknown;
    const std::string ext = platform::lower_extension(path);
    int code = by_extension(ext);
    if (ext == ".exb" && h.at(0, "FORM") && h.at(8, "E5B0")) code = kFormatTypeEmulatorX;
    if (ext == ".tvn" && h.at(0, "NHDR")) code = kFormatTypeTvn;
    if (h.at(0, "CcnK") && (h.at(8, "FPCh") || h.at(8, "FBCh"))) code = kFormatTypeHalion;
    if (h.at(0, "RIFF")) {
        if (h.at(8, "DLS ")) code = ext == ".dls" ? kFormatTypeDls : kFormatTypeGiga;
        if (h.at(8, "APRG")) code = kFormatTypeAprg;
        if (h.at(8, "sfbk")) code = kFormatTypeSoundFont2;
    }
    if (h.at(0, "DASH"))
        code = kFormatTypeDash;
    else if (h.at(0, "WusikSND"))
        code = kFormatTypeWusik;
    else if (h.at(0, "STH"))
        code = kFormatTypeSth;
    else if (h.at(0, "sfp "))
        code = kFormatTypeSoundFontPacked;
    else if (h.at(0, "Ms10100M") || h.at(0, "Ms10100B"))
        code = kFormatTypeMs10100;
    if ((ext == ".xrni" || ext == ".xrns") && h.at(0, "PK")) code = kFormatTypeRenoise;
    if (h.at(0, "RIFF") && h.at(8, "EXSCBANK")) code = kFormatTypeNativeBank;
    return code;
}

}  // namespace tk
