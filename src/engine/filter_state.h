#pragma once

namespace tk {

// Filter and filter-envelope state of one voice. Frame fields count from the
// voice's start, like Voice::Time.
struct FilterState {
    int FilterOn = 0;
    int ZoneFilterOn = 0;     // the zone itself asked for a filter
    int ZoneResonanceOn = 0;  // the zone itself has a resonance

    // Base indexes into the coefficient table and their controller ramps; a
    // ramp stops at whichever bound it reaches.
    float CutoffIndex = 0;
    int CutoffRamping = 0;
    float CutoffStep = 0, CutoffLow = 0, CutoffHigh = 0;
    float ResonanceIndex = 0;
    int ResonanceRamping = 0;
    float ResonanceStep = 0, ResonanceLow = 0, ResonanceHigh = 0;

    float FilterCutoffHz = 0;
    float VelocityCutoffFactor = 0;  // kept so controller updates need not redo the velocity curve

    // Envelope: a factor on the cutoff index. EnvOn while the voice has an
    // envelope at all; EnvHeld is the factor between and after the stages.
    int EnvOn = 0;
    float EnvHeld = 0;
    float EnvStart = 0, EnvPeak = 0, EnvSustain = 0;
    float EnvDepth = 0;
    int EnvAttackOn = 0;
    int EnvAttackEnd = 0;  // the attack starts at frame 0
    float EnvAttackStep = 0;
    int EnvDecayOn = 0;
    int EnvDecayStart = 0, EnvDecayEnd = 0;
    float EnvDecayStep = 0;
    int EnvReleaseOn = 0;
    int EnvReleased = 0;
    int EnvReleaseStart = 0, EnvReleaseEnd = 0;
    float EnvReleaseFrom = 0, EnvReleaseStep = 0;
    int EnvReleaseLength = 0;

    // Per channel, carried between blocks. The recursion advances four frames
    // at a time, in groups that start on multiples of 4 of the voice's frame
    // count; a block may end inside a group, and the next one finishes it
    // exactly as one block would have.
    struct History {
        float X1 = 0, X2 = 0;  // the last two inputs, x[n-1] and x[n-2]
        float Y1 = 0, Y2 = 0;  // the two outputs before the group under way
        // The weighted inputs a0 (x + x2) + a1 x1 + offset of the frames of
        // the group under way that earlier blocks have filtered.
        float GroupInput[3] = {};
    };
    History Left, Right;

    // Table cell of the 8-frame chunk under way when a block ended mid-chunk.
    int ChunkValid = 0;
    int ChunkRow = 0, ChunkColumn = 0;
};

}  // namespace tk
