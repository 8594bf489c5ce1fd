#pragma once
// Resources embedded in the executable, looked up by type and numeric id:
// binary blobs ("PNG", "IMAGE", "BINARY", or a numeric type) and string
// tables. A missing resource gives an empty answer, never an error.
// kv_embed_resources() in cmake/KvResources.cmake generates the registration.

#include "platform/base/Types.h"

#include <cstddef>
#include <string>
#include <string_view>

struct ResourceData
{
    const unsigned char* data = nullptr;
    std::size_t size = 0;
    explicit operator bool() const { return data != nullptr; }
};

// Null data when there is no such resource.
ResourceData FindResourceData(std::string_view type, UINT id);
// Numeric types are registered under their decimal text ("#10" for RT_RCDATA 10).
ResourceData FindResourceData(UINT numericType, UINT id);
// An empty string when the id has no entry.
std::string LoadString(UINT id);

// Registration, called from generated code at start-up. `data` must stay
// valid for the whole process (static storage); a later registration of
// the same (type, id) replaces the earlier one.
void RegisterResource(std::string_view type, UINT id, const void* data, std::size_t size);
// Lines "<id> <text>"; text may use \n, \t and \\; blank lines and lines
// starting with '#' are skipped.
void RegisterStringTable(std::string_view table);
void RegisterString(UINT id, std::string_view text);
