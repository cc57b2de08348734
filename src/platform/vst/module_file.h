#pragma once

#include <string>

namespace tk::vst {

// The file this code was loaded from: the shared object when the plug-in runs as a
// loadable module, else the executable under the name it was started by (a symlink
// keeps its own name, so a variant can be a link). Empty when it cannot be told.
std::string module_file();

}  // namespace tk::vst
