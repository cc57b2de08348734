#pragma once

namespace tk::test {

// Heap allocations made so far by any thread of this test program, the plug-in
// module it opened included.
long heap_allocations();

}  // namespace tk::test
