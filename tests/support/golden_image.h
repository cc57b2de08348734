#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "platform/ui/canvas.h"

namespace tk::test {

// Compares `image` pixel for pixel with tests/<folder>/golden/<name>.png. On a mismatch
// the actual image is written into the build folder and the failure says where, so a
// person can look at both. With TK_UPDATE_GOLDEN=1 the golden file is (re)written
// instead and the comparison passes.
testing::AssertionResult matches_golden(const ui::Image& image, const std::string& folder, const std::string& name);
// Where a mismatching image goes.
std::filesystem::path actual_image_path(const std::string& folder, const std::string& name);

}  // namespace tk::test
