#pragma once

namespace tk {

// What the standalone program says it can do when the plug-in asks (audioMasterCanDo).
bool host_can_do(const char* text);

}  // namespace tk
