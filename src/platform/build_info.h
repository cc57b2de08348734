#pragma once

#include <string>

// What the build says about itself, for --version, the about views and window captions.
namespace tk::platform {

// The project's version as the build files give it, "major.minor.patch".
const char* tonekeeper_version();
// The day this was compiled, as the compiler writes it ("Dec 14 2026").
const char* build_date();
// "Tonekeeper", the version and the build date, one per line.
std::string about_text();

}  // namespace tk::platform
