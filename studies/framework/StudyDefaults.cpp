/*
 * Builds a throwaway study of each type to learn its default-file name and whether it has a
 * parameter block, and keeps one entry per name. An entry holds no block, only a function that
 * builds a fresh one on demand. The writer calls that function, sets the built-in defaults and
 * saves the block into the given folder.
 */
#include "studies/framework/StudyDefaults.h"

#include "studies/framework/Study.h"
#include "studies/framework/StudyFactory.h"

#include <set>

namespace
{
// A study of the type built with no chart and no source, as the tool needs
// it; its parameter block is its second base.
std::unique_ptr<CStudy> MakeBare(const StudyTypeInfo& type)
{
    return type.create != nullptr ? type.create(nullptr, nullptr, -1) : nullptr;
}
} // namespace

std::vector<StudyDefaultsEntry> CollectStudyDefaults(const std::vector<StudyTypeInfo>& types)
{
    std::vector<StudyDefaultsEntry> entries;
    std::set<std::string> names;
    for (const StudyTypeInfo& type : types)
    {
        std::unique_ptr<CStudy> study = MakeBare(type);
        if (study == nullptr || dynamic_cast<CStudyProperties*>(study.get()) == nullptr)
            continue;
        study->commandId = type.commandId;
        // The first type in table order claims a name; later types with the same name add no
        // entry.
        const std::string name = study->GetDefaultFileName();
        // Two commands of one class (volume and open interest) share a file.
        if (name.empty() || !names.insert(name).second)
            continue;
        // The lambda copies the type, so an entry stays usable after the caller's vector is gone.
        entries.push_back({name,
                           [type]() -> std::unique_ptr<CStudyProperties>
                           {
                               std::unique_ptr<CStudy> made = MakeBare(type);
                               auto* block = dynamic_cast<CStudyProperties*>(made.get());
                               if (block == nullptr)
                                   return nullptr;
                               // Released only once the cast has succeeded, so a study without a
                               // block is still deleted by its own pointer.
                               made.release();
                               return std::unique_ptr<CStudyProperties>(block);
                           }});
    }
    return entries;
}

const std::vector<StudyDefaultsEntry>& GetShippedStudyDefaults()
{
    // Collected on the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const std::vector<StudyDefaultsEntry> entries = CollectStudyDefaults(GetStudyTypes());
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
        // A failure stops the loop, but files saved before it stay on disk and in `written`.
        if (!block->SaveFile(folder + "/" + file, &error))
            return false;
        written.push_back(file);
    }
    return true;
}
