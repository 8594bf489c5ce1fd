#pragma once
// The parameter block of a study: the user's settings of one study type,
// shared by the study and its property dialog (which edits a copy). The
// block alone is what the default-settings files hold.

#include <cstdint>
#include <string>

class CFlexiStore;
struct FlexiRecord;

class CStudyProperties
{
public:
    CStudyProperties() = default;
    CStudyProperties(const CStudyProperties&) = default;
    CStudyProperties& operator=(const CStudyProperties&) = default;

    // 0: one group holding the fields' group, then the pen styles. False
    // when the store reported damage (fields read before it are kept).
    virtual bool LoadRecord(CFlexiStore& store);
    // 1
    virtual void SaveRecord(CFlexiStore& store) const;
    // 2: every field as one tagged record.
    virtual void SaveFields(CFlexiStore& store) const = 0;
    // 3: the pen styles in a fixed order, one group each.
    virtual void SavePenList(CFlexiStore& store) const;
    // 4: the record's value into the field of its tag; other tags ignored.
    virtual void LoadField(const FlexiRecord& record) = 0;
    // 5
    virtual void LoadPenList(CFlexiStore& store);
    // 6: every field to the study's built-in default.
    virtual void SetDefaults() = 0;
    // Pens a block keeps apart from its pen list: after the pen list in the
    // default files, after the input reference in the study record, where
    // readers that do not know them skip them.
    virtual void SaveTrailingPens(CFlexiStore& store) const;
    virtual void LoadTrailingPens(CFlexiStore& store);

    virtual ~CStudyProperties() = default;

    // The block from a default-settings file; false (block unchanged when
    // the file is missing, left at what was read before damage otherwise).
    bool LoadFile(const std::string& path);
    // Writes the block to a default-settings file; false when it could not be written.
    bool SaveFile(const std::string& path, std::string* error = nullptr) const;
};
