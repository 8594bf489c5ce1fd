#pragma once
// The query-text helpers live in core, where the data model's own requests build
// their queries too.

#include "core/util/QueryText.h"
