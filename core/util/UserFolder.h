#pragma once
// The user folder ("<Documents>/<title> User Files") as the application object
// builds it at start-up. Lower layers that keep files there read it here; the
// application sets it once its folders exist. Empty until then.

#include <string>

std::string GetUserFolder();
void SetUserFolder(const std::string& path);
