#pragma once

#include <string>

#include "loading/building/staging.h"
#include "loading/import_report.h"
#include "loading/kontakt/kontakt_records.h"

namespace tk::kontakt {

// Kontakt's cutoff curve: a normalised cutoff 0..1 in Hz.
double kontakt_cutoff_hz(double normalised);

// Fills `set` (whose samples are already made, one per distinct sample file)
// with a preset per program, a layer per group and a region per zone and
// matching group, converting Kontakt's gains, pans, ratios, envelope times and
// cutoffs into generator values. A file of one program names its preset
// `fileTitle`.
void stage_kontakt(const KontaktInstrument& instrument, const std::string& fileTitle, StagingSet& set,
                   ImportReport& report);

}  // namespace tk::kontakt
