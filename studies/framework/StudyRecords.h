#pragma once
// The studies of one pane inside a page or template: the fixed studies
// (the bars study) first, then the removable ones, each behind its command
// id so that the factory can build it again. After every pane is read the
// chart numbers the studies restored without an instance id and links each
// study to its stored source.

#include <functional>
#include <memory>
#include <vector>

class CFlexiStore;
class CStudy;

namespace study_tags
{
constexpr int kRemovableCount = 165;
constexpr int kCommandId = 166;
} // namespace study_tags

// Builds the study of a command id with no source and instance id -1, or null.
using StudyMaker = std::function<std::unique_ptr<CStudy>(int commandId)>;

// Outside bytes: more removable studies than this in one pane is damage.
constexpr int kMaxStoredStudies = 1000;
// The largest instance id a study record is read with: charts number their
// studies from a counter, and an id near INT_MAX would overflow the next one.
// A stored id outside -1..this reads as -1 and is numbered afresh.
constexpr int kMaxStudyInstanceId = 1 << 24;

void SaveStudies(CFlexiStore& store, const std::vector<CStudy*>& studies);

// `fixed` are the studies the pane already holds; they read the first part
// as the store's format version says. Each removable study that the factory
// builds and that reads its record is appended to `restored`. False when
// the stored list was damaged; the studies read before the damage are kept.
bool LoadStudies(CFlexiStore& store, const std::vector<CStudy*>& fixed, const StudyMaker& make,
                 std::vector<std::unique_ptr<CStudy>>& restored);

// Gives every study still at -1 the next value of the chart's counter,
// raises the counter above every id, then links every study to its source
// among the outputs of all of them.
void RelinkStudies(const std::vector<CStudy*>& studies, int& nextStudyId);
