/*
 * A function-local static makes one document, constructed on first call.
 */
#include "persistence/multi_document.h"

namespace tk {

MultiDocument& shared_multi_document()
{
    static MultiDocument document;
    return document;
}

}  // namespace tk
