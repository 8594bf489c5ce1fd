#pragma once
// The studies whose factory default-settings files ship with the program.
// The build runs a small tool over this list and writes each study's
// built-in defaults to "Factory<name>.kvs", so the shipped files always
// match the code. The list is every study type the factory builds that has
// a parameter block: registering a study with the factory ships its file.

#include "studies/framework/StudyProperties.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

struct StudyDefaultsEntry
{
    // The study's default-file name (CStudy::GetDefaultFileName).
    std::string name;
    // A parameter block holding the study's built-in defaults.
    std::function<std::unique_ptr<CStudyProperties>()> makeDefaults;
};

struct StudyTypeInfo;

// The entries of the study types that build a study with a parameter block
// (built with no chart, no source and instance id -1), one per file name.
std::vector<StudyDefaultsEntry> CollectStudyDefaults(const std::vector<StudyTypeInfo>& types);
// CollectStudyDefaults over the factory's table.
const std::vector<StudyDefaultsEntry>& GetShippedStudyDefaults();

// Writes "<folder>/Factory<name>.kvs" for every entry; the names of the
// files written are appended to `written`. False, with the reason, on the
// first file that could not be written.
bool WriteFactoryDefaults(const std::vector<StudyDefaultsEntry>& entries, const std::string& folder,
                          std::vector<std::string>& written, std::string& error);
