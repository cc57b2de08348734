#pragma once

#include <string>
#include <vector>

#include "platform/ui/font.h"

namespace tk::ui {

// The installed font file that stands in for a face the editor names, and what the file
// lacks of the requested style (drawn synthetically then).
struct FontFile {
    std::string Path;  // empty when no font is installed at all
    std::string Family;
    bool SyntheticBold = false;
    bool SyntheticItalic = false;
};

// The family a face name maps to: fixed for the editor's faces, so the look never
// depends on what else is installed.
std::string mapped_family(const std::string& face);

// Looks the mapped family up through fontconfig; a family that is not installed falls
// back to the default sans-serif face.
FontFile find_font_file(const FontSpec& request);

// Every scalable family installed, sorted, each once: what a font chooser offers.
std::vector<std::string> installed_families();

}  // namespace tk::ui
