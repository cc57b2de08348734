/*
 * Resolves an editor face name to an installed font file through fontconfig. find_font_file maps
 * the name with mapped_family, accepts the match only when has_family confirms the family, then
 * tries the default family, and last takes whatever fontconfig matched for the original request.
 * file_of reads the path and family and marks the style the file lacks as synthetic.
 * installed_families lists scalable families for a chooser.
 */
#include "platform/ui/font_lookup.h"

#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <memory>

#include "platform/text/text.h"

namespace tk::ui {
namespace {

constexpr const char* kDefaultFamily = "DejaVu Sans";

struct PatternFree {
    void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternFree>;

PatternPtr match(const std::string& family, bool bold, bool italic)
{
    // The pattern gives family, weight, slant, normal width and scalable outlines; the config and
    // default substitutions fill in the remaining properties before FcFontMatch runs.
    PatternPtr wanted(FcPatternCreate());
    FcPatternAddString(wanted.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    FcPatternAddInteger(wanted.get(), FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(wanted.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddInteger(wanted.get(), FC_WIDTH, FC_WIDTH_NORMAL);
    FcPatternAddBool(wanted.get(), FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, wanted.get(), FcMatchPattern);
    FcDefaultSubstitute(wanted.get());
    FcResult result = FcResultNoMatch;
    return PatternPtr(FcFontMatch(nullptr, wanted.get(), &result));
}

// fontconfig always answers with some font; only one of the family asked for counts.
bool has_family(FcPattern* font, const std::string& family)
{
    FcChar8* name = nullptr;
    // A font may carry several family names at indexes 0, 1, ...; any one equal to the request,
    // ignoring ASCII case, counts.
    for (int i = 0; FcPatternGetString(font, FC_FAMILY, i, &name) == FcResultMatch; ++i)
        if (lower_case(reinterpret_cast<const char*>(name)) == lower_case(family)) return true;
    return false;
}

FontFile file_of(FcPattern* font, bool bold, bool italic)
{
    FontFile file;
    FcChar8* path = nullptr;
    FcChar8* family = nullptr;
    if (FcPatternGetString(font, FC_FILE, 0, &path) != FcResultMatch) return file;
    file.Path = reinterpret_cast<const char*>(path);
    if (FcPatternGetString(font, FC_FAMILY, 0, &family) == FcResultMatch)
        file.Family = reinterpret_cast<const char*>(family);
    int weight = FC_WEIGHT_REGULAR;
    int slant = FC_SLANT_ROMAN;
    FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
    FcPatternGetInteger(font, FC_SLANT, 0, &slant);
    // Bold is synthetic when the file's weight is below demibold; italic only when the file is
    // roman, so an oblique file counts as italic.
    file.SyntheticBold = bold && weight < FC_WEIGHT_DEMIBOLD;
    file.SyntheticItalic = italic && slant == FC_SLANT_ROMAN;
    return file;
}

}  // namespace

std::string mapped_family(const std::string& face)
{
    std::string name = lower_case(face);
    if (name == "tahoma" || name == "verdana") return kDefaultFamily;
    if (name == "ms sans serif") return "Liberation Sans";
    // Other names pass through unchanged; an empty name becomes the default family.
    return face.empty() ? kDefaultFamily : face;
}

FontFile find_font_file(const FontSpec& request)
{
    // Without fontconfig initialised no lookup is possible, so an empty FontFile with an empty
    // Path comes back.
    if (!FcInit()) return {};
    std::string family = mapped_family(request.Face);
    PatternPtr font = match(family, request.Bold, request.Italic);
    if (font && has_family(font.get(), family)) return file_of(font.get(), request.Bold, request.Italic);
    PatternPtr fallback = match(kDefaultFamily, request.Bold, request.Italic);
    if (fallback && has_family(fallback.get(), kDefaultFamily))
        return file_of(fallback.get(), request.Bold, request.Italic);
    // Without the default face, whatever fontconfig offers is better than no text.
    if (font) return file_of(font.get(), request.Bold, request.Italic);
    return {};
}

std::vector<std::string> installed_families()
{
    PatternPtr scalable(FcPatternCreate());
    FcPatternAddBool(scalable.get(), FC_SCALABLE, FcTrue);
    FcObjectSet* fields = FcObjectSetBuild(FC_FAMILY, nullptr);
    FcFontSet* fonts = FcFontList(nullptr, scalable.get(), fields);
    FcObjectSetDestroy(fields);
    std::vector<std::string> families;
    for (int i = 0; fonts && i < fonts->nfont; ++i) {
        FcChar8* name = nullptr;
        if (FcPatternGetString(fonts->fonts[i], FC_FAMILY, 0, &name) == FcResultMatch)
            families.emplace_back(reinterpret_cast<const char*>(name));
    }
    if (fonts) FcFontSetDestroy(fonts);
    // Several fonts of one family each report it, so sorting and erasing adjacent duplicates
    // leaves each family once.
    std::sort(families.begin(), families.end());
    families.erase(std::unique(families.begin(), families.end()), families.end());
    return families;
}

}  // namespace tk::ui

#ifdef TK_ADDRESS_CHECKED
// fontconfig's initialisation keeps a few hundred bytes no pointer reaches at exit; the
// leak checker is told so, and still reports every leak of ours.
extern "C" __attribute__((visibility("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libfontconfig.so\n";
}
#endif
