#pragma once

// How a sample's values are stored. The numbers are the ones the records
// (SampleInfo::Bits, Voice::Bits) and the staging model carry, where 33 has
// always meant 32-bit float.
namespace tk {

enum class SampleEncoding : short {
    Unsigned8 = 8,
    Int16 = 16,
    Int24 = 24,
    Int32 = 32,
    Float32 = 33,
    Float64 = 64,
};

constexpr SampleEncoding sample_encoding(int stored) { return static_cast<SampleEncoding>(stored); }

constexpr bool is_sample_encoding(int stored)
{
    switch (sample_encoding(stored)) {
    case SampleEncoding::Unsigned8:
    case SampleEncoding::Int16:
    case SampleEncoding::Int24:
    case SampleEncoding::Int32:
    case SampleEncoding::Float32:
    case SampleEncoding::Float64:
        return true;
    }
    return false;
}

constexpr int bytes_per_sample(SampleEncoding e) { return e == SampleEncoding::Float32 ? 4 : static_cast<int>(e) / 8; }

// The stored number for a file's samples of `bits` bits.
constexpr short stored_encoding(int bits, bool floatingPoint)
{
    return static_cast<short>(floatingPoint && bits == 32 ? static_cast<int>(SampleEncoding::Float32) : bits);
}

}  // namespace tk
