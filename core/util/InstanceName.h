#pragma once
// A name unique per desktop (kind 1), login session (kind 2) or user (kind 3),
// built from a fixed base text; the single-instance lock is named with kind 1.

#include <string>

// Kind 1: base-<display>, or base-Win9x when there is no display name;
// kind 2: base-<high><low>, the login session id as two 8-digit hex numbers,
// or base alone when it cannot be read; kind 3: base-<domain>-<user>, or base
// alone without a user name; any other kind: base.
std::string BuildInstanceName(const std::string& base, int kind);
