/*
 * Checks rendered images against golden PNG files in the source tree and reports mismatches
 * readably. matches_golden reads the golden file, difference compares it with the image, and on a
 * mismatch the image is saved into the build tree; updating() switches the whole check to
 * rewriting the golden file instead.
 */
#include "support/golden_image.h"

#include <cstdlib>
#include <filesystem>
#include <sstream>

#include "support/png_image.h"

namespace tk::test {
namespace {

bool updating()
{
    const char* value = std::getenv("TK_UPDATE_GOLDEN");
    // Only the exact value 1 turns updating on.
    return value && std::string(value) == "1";
}

// Where the first differing pixel is and how many differ.
std::string difference(const ui::Image& actual, const ui::Image& golden)
{
    std::ostringstream out;
    // A size mismatch is reported alone, without a pixel comparison; an empty result means the
    // images are equal.
    if (actual.width() != golden.width() || actual.height() != golden.height()) {
        out << "size " << actual.width() << "x" << actual.height() << ", golden " << golden.width() << "x"
            << golden.height();
        return out.str();
    }
    long differing = 0;
    for (int y = 0; y < actual.height(); ++y)
        for (int x = 0; x < actual.width(); ++x) {
            if (actual.at(x, y) == golden.at(x, y)) continue;
            // Only the first difference is printed, in hex; later ones just add to the count.
            if (differing++ == 0)
                out << "first difference at (" << x << ", " << y << "): 0x" << std::hex << actual.at(x, y)
                    << ", golden 0x" << golden.at(x, y) << std::dec;
        }
    if (differing > 0) out << "; " << differing << " pixels differ";
    return out.str();
}

}  // namespace

std::filesystem::path actual_image_path(const std::string& folder, const std::string& name)
{
    return std::filesystem::path(TK_BUILD_DIR) / "golden-actual" / folder / (name + ".png");
}

testing::AssertionResult matches_golden(const ui::Image& image, const std::string& folder, const std::string& name)
{
    std::filesystem::path golden = std::filesystem::path(TK_SOURCE_DIR) / "tests" / folder / "golden" / (name + ".png");
    std::string error;
    // In update mode any image passes as long as the golden file can be written.
    if (updating()) {
        if (!write_png(golden, image, &error))
            return testing::AssertionFailure() << "cannot write " << golden << ": " << error;
        return testing::AssertionSuccess() << "wrote " << golden;
    }
    ui::Image expected = read_png(golden, &error);
    // read_png's zero-width result is taken as a missing or unreadable golden file.
    std::string mismatch = expected.width() == 0 ? "no golden image (" + error + ")" : difference(image, expected);
    if (mismatch.empty()) return testing::AssertionSuccess();
    std::filesystem::path actual = actual_image_path(folder, name);
    auto failure = testing::AssertionFailure() << golden << ": " << mismatch << "; ";
    if (write_png(actual, image, &error))
        failure << "the actual image is " << actual;
    else
        failure << "cannot write the actual image " << actual << ": " << error;
    return failure << " (TK_UPDATE_GOLDEN=1 makes it the golden image)";
}

}  // namespace tk::test
