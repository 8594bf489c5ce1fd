#pragma once
// An account table's column layout in a file of its own in the user folder:
// the file's tag, then the table's layout.

#include <cstdint>
#include <string>

class CMXTableCtrl;

// False when the file cannot be written.
bool SaveTableLayoutFile(const CMXTableCtrl& table, const std::string& path, std::int32_t tag);

// A missing or damaged file, or one that starts with another tag, leaves the
// table as it is.
void LoadTableLayoutFile(CMXTableCtrl& table, const std::string& path, std::int32_t tag);
