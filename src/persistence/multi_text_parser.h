#pragma once

namespace tk {

struct EngineState;
struct MultiDocument;

// [user-interface thread, engine held] Reads `document.Text` into the engine's
// globals and part slots and into the document's load plan, after setting
// the globals to their multi defaults and clearing the plan. Unknown keys,
// keys outside their section and text outside keys are ignored; numbers are
// clamped. Wave root and bank mode go to instrument record p of part p,
// where `load_planned_parts` will load it.
void parse_multi(MultiDocument& document, EngineState& engine);

}  // namespace tk
