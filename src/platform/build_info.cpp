/*
 * Reports the build's version, compile date and an about text joining them with the product name.
 */
#include "platform/build_info.h"

namespace tk::platform {

const char* tonekeeper_version() { return TK_VERSION; }

const char* build_date() { return __DATE__; }

std::string about_text() { return std::string("Tonekeeper\nVersion ") + tonekeeper_version() + "\nBuild " + build_date(); }

}  // namespace tk::platform
