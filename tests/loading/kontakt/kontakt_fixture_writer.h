#pragma once

#include <zlib.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// Kontakt texts and their containers, written from the format's description
// alone: a few lines of XML per program, group and zone, and the three ways
// of wrapping them.
namespace tk::test {

using KontaktParams = std::vector<std::pair<std::string, std::string>>;

// Texts joined by appending: GCC 12 warns falsely about some chains of "+".
template <class... Parts>
std::string joined(const Parts&... parts)
{
    std::string out;
    ((out += parts), ...);
    return out;
}

inline std::string kontakt_v(std::string_view name, std::string_view value)
{
    return joined("<V name=\"", name, "\" value=\"", value, "\"/>\n");
}

inline std::string kontakt_params(const KontaktParams& params)
{
    std::string out;
    for (const auto& [name, value] : params) out += kontakt_v(name, value);
    return out;
}

// Tag names of the two dialects.
struct KontaktDialect {
    bool Kontakt2 = true;
    std::string tag(std::string_view what) const { return joined(Kontakt2 ? "K2_" : "NiSS_", what); }
};

inline std::string kontakt_zone(const KontaktDialect& d, int groupIdx, const KontaktParams& params)
{
    return joined("<", d.tag("Zone"), " groupIdx=\"", std::to_string(groupIdx), "\">\n", kontakt_params(params), "</",
                  d.tag("Zone"), ">\n");
}

// `inside` holds the group's modulators, filter and start criteria.
inline std::string kontakt_group(const KontaktDialect& d, std::string_view name, int index, const KontaktParams& params,
                                 const std::string& inside = {})
{
    return joined("<", d.tag("Group"), " name=\"", name, "\" index=\"", std::to_string(index), "\">\n",
                  kontakt_params(params), inside, "</", d.tag("Group"), ">\n");
}

inline std::string kontakt_envelope(const KontaktDialect& d, std::string_view target, const KontaktParams& times,
                                    std::string_view intensity = "1", std::string_view bypass = "no")
{
    return joined("<IntModulators><", d.tag("IntMod"), ">\n", kontakt_v("target", target),
                  kontakt_v("intensity", intensity), kontakt_v("bypass", bypass), "<Envelope type=\"ahdsr\">\n",
                  kontakt_params(times), "</Envelope>\n</", d.tag("IntMod"), "></IntModulators>\n");
}

inline std::string kontakt_filter(const KontaktParams& params)
{
    return "<Filter>\n" + kontakt_params(params) + "</Filter>\n";
}

inline std::string kontakt_criteria(const KontaktParams& params)
{
    return "<StartCriteria>\n" + kontakt_params(params) + "</StartCriteria>\n";
}

inline std::string kontakt_program(const KontaktDialect& d, std::string_view name, const std::string& groups,
                                   const std::string& zones, const std::string& extra = {})
{
    return joined("<", d.tag("Program"), " name=\"", name, "\">\n", extra, "<Groups>\n", groups, "</Groups>\n<Zones>\n",
                  zones, "</Zones>\n</", d.tag("Program"), ">\n");
}

// The whole text: an XML declaration, and for Kontakt 2 the container.
inline std::string kontakt_text(const KontaktDialect& d, const std::string& programs)
{
    std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"no\"?>\n";
    if (d.Kontakt2) return text + "<K2_Container>\n<Programs>\n" + programs + "</Programs>\n</K2_Container>\n";
    return text + "<Programs>\n" + programs + "</Programs>\n";
}

inline std::vector<std::uint8_t> zlib_bytes(std::string_view text)
{
    uLongf size = compressBound(static_cast<uLong>(text.size()));
    std::vector<std::uint8_t> out(size);
    compress(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()));
    out.resize(size);
    return out;
}

// A header of `headerBytes` with `tag` (4 characters, or empty) at byte 20,
// then the zlib stream of `text`.
inline std::vector<std::uint8_t> kontakt_packed(std::string_view text, std::size_t headerBytes, std::string_view tag)
{
    std::vector<std::uint8_t> out(headerBytes, 0x11);
    for (std::size_t i = 0; i < tag.size(); ++i) out[20 + i] = static_cast<std::uint8_t>(tag[i]);
    const auto packed = zlib_bytes(text);
    out.insert(out.end(), packed.begin(), packed.end());
    return out;
}

inline std::vector<std::uint8_t> kontakt_plain(std::string_view text) { return {text.begin(), text.end()}; }

}  // namespace tk::test
