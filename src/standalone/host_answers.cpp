/*
 * Answers the plug-in's can-do queries: a null text, or any text not exactly equal to a listed
 * name, gets false.
 */
#include "standalone/host_answers.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace tk {

bool host_can_do(const char* text)
{
    static constexpr const char* kYes[] = {"sendVstEvents",       "sendVstMidiEvent", "receiveVstEvents",
                                           "receiveVstMidiEvent", "sizeWindow",       "openFileSelector",
                                           "closeFileSelector"};
    return text && std::any_of(std::begin(kYes), std::end(kYes),
                               [text](const char* yes) { return std::strcmp(text, yes) == 0; });
}

}  // namespace tk
