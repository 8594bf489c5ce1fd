#include "studies/framework/StudyDefaults.h"

const std::vector<StudyDefaultsEntry>& GetShippedStudyDefaults()
{
    static const std::vector<StudyDefaultsEntry> entries = {};
    return entries;
}

bool WriteFactoryDefaults(const std::vector<StudyDefaultsEntry>& entries, const std::string& folder,
                          std::vector<std::string>& written, std::string& error)
{
    for (const StudyDefaultsEntry& entry : entries)
    {
        std::unique_ptr<CStudyProperties> block = entry.makeDefaults();
        if (!block)
            continue;
        block->SetDefaults();
        const std::string file = "Factory" + entry.name + ".kvs";
        if (!block->SaveFile(folder + "/" + file, &error))
            return false;
        written.push_back(file);
    }
    return true;
}
