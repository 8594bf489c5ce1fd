#pragma once
// Writes a painted window as a PNG file for a person to look at.

#include "tests/support/ui/UiTestSupport.h"

#include <string>

bool WritePng(const uitest::WindowImage& image, const std::string& path);
