/*
 * Pins down the behaviour of CField, a column of doubles whose count may be lower than its
 * capacity, of the helpers that work on a vector of such columns, and of the Series functions that
 * scan one column. DBL_MIN marks a missing value throughout. MakeField builds the input for most
 * tests by reserving, writing the cells and then setting the count. Reads through value() respect
 * the count, while Cell() shows what is stored beyond it, and the tests use the two together to
 * tell a hidden cell from a cleared one.
 */
#include "core/data/Field.h"

#include <gtest/gtest.h>

#include <initializer_list>

namespace fieldtest
{
const double M = DBL_MIN;

// A field holding exactly the given values.
std::unique_ptr<CField> MakeField(std::initializer_list<double> values)
{
    auto field = std::make_unique<CField>("Close");
    // Room has to exist before the cells are written, and the count is set last to make them
    // visible.
    field->Reserve(static_cast<int>(values.size()), 0);
    int i = 0;
    for (double v : values)
        (*field)[i++] = v;
    field->SetCount(i);
    return field;
}
} // namespace fieldtest

using fieldtest::M;
using fieldtest::MakeField;

TEST(FieldTest, ValueOutsideCountIsMissingEvenWithStoredCells)
{
    auto f = MakeField({1, 2, 3, 4});
    f->SetCount(2); // cells 2 and 3 still hold numbers
    EXPECT_EQ(f->value(-1), M);
    EXPECT_EQ(f->value(2), M);
    EXPECT_EQ(f->value(1), 2.0);
    EXPECT_EQ(f->count(), 2);
}

TEST(FieldTest, NewFieldIsEmpty)
{
    CField f("Open");
    EXPECT_EQ(f.Name(), "Open");
    EXPECT_EQ(f.count(), 0);
    EXPECT_EQ(f.Capacity(), 0);
    EXPECT_EQ(f.Values(), nullptr);
    EXPECT_EQ(f.value(0), M);
}

TEST(FieldTest, ReserveCopiesCountCellsAndFillsTheRest)
{
    auto f = MakeField({1, 2, 3});
    f->SetCount(2);
    const double* before = f->Values();
    f->Reserve(3, 10, M);
    EXPECT_EQ(f->Values(), before) << "n not above capacity changes nothing";
    EXPECT_EQ(f->Capacity(), 3);

    // The capacity becomes 4 + 6 = 10. Cell 2 held 3.0 but lay outside the count of 2, so it is
    // filled with -7.0 and not copied.
    f->Reserve(4, 6, -7.0);
    EXPECT_EQ(f->Capacity(), 10);
    EXPECT_EQ(f->Cell(0), 1.0);
    EXPECT_EQ(f->Cell(1), 2.0);
    for (int i = 2; i < 10; ++i)
        EXPECT_EQ(f->Cell(i), -7.0) << i;
    EXPECT_EQ(f->count(), 2);
}

TEST(FieldTest, ClearOperations)
{
    auto f = MakeField({1, 2, 3, 4});
    f->SetCount(2);
    // Starts at the count, so cells 2 and 3 become missing while cells 0 and 1 stay.
    f->ClearTail();
    EXPECT_EQ(f->Cell(1), 2.0);
    EXPECT_EQ(f->Cell(2), M);
    EXPECT_EQ(f->count(), 2);

    // Covers the whole capacity, including the cells beyond the count.
    f->ZeroAll();
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(f->Cell(i), 0.0);

    f->ClearFrom(1);
    EXPECT_EQ(f->Cell(0), 0.0);
    EXPECT_EQ(f->Cell(1), M);
    EXPECT_EQ(f->count(), 2);

    f->Clear();
    EXPECT_EQ(f->count(), 0);
    EXPECT_EQ(f->Cell(0), M);
}

TEST(FieldTest, CopyFromLeavesCellsBelowStartAndGrows)
{
    auto source = MakeField({1, 2, 3, 4, 5});
    auto dest = MakeField({9, 9});
    // Copies from index 1 to the same index and leaves off the last value: the count becomes 5 - 1
    // = 4, and cell 0 keeps its 9.
    dest->CopyFrom(*source, 1, 1); // no reserve by the caller: must grow, not overrun
    EXPECT_EQ(dest->count(), 4);
    EXPECT_EQ(dest->value(0), 9.0);
    EXPECT_EQ(dest->value(1), 2.0);
    EXPECT_EQ(dest->value(3), 4.0);

    // 5 - 8 is negative, and the count stops at 0.
    dest->CopyFrom(*source, 0, 8); // tail longer than the source
    EXPECT_EQ(dest->count(), 0);
}

TEST(FieldTest, SetCountBeyondCapacityGrowsWithMissingValues)
{
    CField f("x");
    f.SetCount(3);
    EXPECT_GE(f.Capacity(), 3);
    EXPECT_EQ(f.value(2), M);
}

TEST(FieldVectorTest, AddGrowShiftAndRelease)
{
    FieldVector fields;
    EXPECT_EQ(AddField(fields, "Open", 0), 0);
    for (int i = 1; i < 6; ++i)
        AddField(fields, "Col", 0);
    EXPECT_EQ(AddField(fields, "Close", FIELD_PRIMARY), 6);
    EXPECT_EQ(fields[6]->Flags(), FIELD_PRIMARY);

    // The capacity asked for is 4 + 60 = 64.
    GrowFields(fields, 0, 4, 60, true);
    for (auto& f : fields)
        EXPECT_EQ(f->Capacity(), 64);
    GrowFields(fields, 0, 10, 60, false);
    EXPECT_EQ(fields[0]->Capacity(), 64) << "capacity already holds n";

    SetFieldCounts(fields, 2);
    (*fields[6])[0] = 10;
    (*fields[6])[1] = 11;
    // Values move up by three, so those at 0 and 1 land at 3 and 4 and the count goes from 2 to 5.
    ShiftFields(fields, 3);
    EXPECT_EQ(fields[6]->count(), 5);
    EXPECT_EQ(fields[6]->value(3), 10.0);
    EXPECT_EQ(fields[6]->value(4), 11.0);

    ClearFields(fields);
    EXPECT_EQ(fields[6]->count(), 0);
    EXPECT_EQ(fields[6]->Cell(3), M);

    ReleaseFields(fields);
    EXPECT_TRUE(fields.empty());
    AddField(fields, "x", 0);
    DeleteFields(fields);
    EXPECT_TRUE(fields.empty());
    // Unlike the check after ReleaseFields, this one also requires the vector's own storage to be
    // gone.
    EXPECT_EQ(fields.capacity(), 0u);
}

TEST(FieldVectorTest, ShiftGrowsWhenCapacityIsShort)
{
    FieldVector fields;
    AddField(fields, "c", 0);
    fields[0]->CopyFrom(*MakeField({1, 2}), 0, 0);
    ShiftFields(fields, 5);
    EXPECT_EQ(fields[0]->count(), 7);
    EXPECT_EQ(fields[0]->value(6), 2.0);
}

// A kernel's kept state belongs to the values it was kept with: whatever rewrites or moves
// them drops it; growing the column, setting its count or clearing cells past the bar the
// state was kept after does not.
TEST(FieldTest, KernelCheckpointGoesWithTheValues)
{
    struct Case
    {
        const char* change;
        void (*apply)(CField&);
        bool kept;
    };
    const Case cases[] = {
        {"grow", [](CField& f) { f.Reserve(100, 10); }, true},
        {"set count", [](CField& f) { f.SetCount(8); }, true},
        {"clear the tail", [](CField& f) { f.ClearTail(); }, true},
        {"clear after the bar", [](CField& f) { f.ClearFrom(4); }, true},
        {"clear from the bar", [](CField& f) { f.ClearFrom(3); }, false},
        {"clear", [](CField& f) { f.Clear(); }, false},
        {"zero", [](CField& f) { f.ZeroAll(); }, false},
        {"copy",
         [](CField& f) {
             f.CopyFrom(*MakeField({7, 8, 9}), 0, 0);
         },
         false},
        {"shift",
         [](CField& f)
         {
             // ShiftFields takes a vector of columns, so the checkpoint is lent to a one-column
             // vector, shifted there and copied back for the common check.
             FieldVector one;
             one.push_back(std::make_unique<CField>("x"));
             one[0]->Reserve(6, 0);
             one[0]->SetCount(6);
             one[0]->Checkpoint() = f.Checkpoint();
             ShiftFields(one, 2);
             f.Checkpoint() = one[0]->Checkpoint();
         },
         false},
    };
    for (const Case& c : cases)
    {
        auto f = MakeField({1, 2, 3, 4, 5, 6});
        f->Checkpoint() = {f.get(), 42, 2, 3.0, {1.0}};
        c.apply(*f);
        // A nonzero kernel means that the state was kept.
        EXPECT_EQ(f->Checkpoint().kernel != 0, c.kept) << c.change;
    }
}

TEST(SeriesTest, LastValid)
{
    struct Case
    {
        std::initializer_list<double> values;
        int i;
        double expected;
    };
    // An index past the end starts from the last value, a negative one finds nothing, and a
    // missing cell falls back to the nearest valid value before it, as with {1, M, 3} at 1.
    const Case cases[] = {
        {{}, 0, M},         {{M, M}, 1, M},      {{1, 2, M}, 2, 2.0}, {{1, 2, 3}, 100, 3.0},
        {{1, 2, 3}, -1, M}, {{1, M, 3}, 1, 1.0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeriesLastValid(*MakeField(c.values), c.i), c.expected) << c.i;
}

TEST(SeriesTest, FirstAndLastValidIndex)
{
    auto f = MakeField({M, M, 5, 6, M});
    double v = 0;
    // A negative start counts as 0. When nothing valid follows, the index is -1 and the value is
    // set to missing, so an old result does not linger.
    EXPECT_EQ(SeriesFirstValidIndex(*f, -3, v), 2);
    EXPECT_EQ(v, 5.0);
    EXPECT_EQ(SeriesFirstValidIndex(*f, 4, v), -1);
    EXPECT_EQ(v, M);
    EXPECT_EQ(SeriesLastValidIndex(*f, 5, v), 3);
    EXPECT_EQ(v, 6.0);
    // The bound is exclusive: cell 2 holds 5 but is not looked at, and cells 0 and 1 are missing.
    EXPECT_EQ(SeriesLastValidIndex(*f, 2, v), -1);
    EXPECT_EQ(SeriesLastValidIndex(*f, 50, v), 3);
}

TEST(SeriesTest, Extremes)
{
    auto f = MakeField({3, M, -7, 5, M});
    EXPECT_EQ(SeriesMin(*f, 5, 4), M);
    EXPECT_EQ(SeriesMin(*f, 4, 4), M);
    EXPECT_EQ(SeriesMin(*f, 0, 4), -7.0);
    EXPECT_EQ(SeriesMax(*f, 0, 100), 5.0);
    EXPECT_EQ(SeriesMax(*f, 1, 1), M);
    EXPECT_EQ(SeriesMaxAbs(*f, 0, 4), 7.0);
    EXPECT_EQ(SeriesMaxAbs(*f, 4, 4), M);

    double lo = 0, hi = 0;
    // With no valid value the limits stay inverted, so that extending them later takes the first
    // real value as both low and high.
    SeriesMinMax(*f, 4, 10, lo, hi);
    EXPECT_EQ(lo, DBL_MAX);
    EXPECT_EQ(hi, -DBL_MAX);
    SeriesMinMax(*f, 0, 0, lo, hi);
    EXPECT_EQ(lo, 3.0);
    EXPECT_EQ(hi, 3.0);
    // Widens the 3 to 3 range left by the previous call with cells 2 and 3, which hold -7 and 5.
    SeriesExtendMinMax(*f, 2, 3, lo, hi);
    EXPECT_EQ(lo, -7.0);
    EXPECT_EQ(hi, 5.0);
}

TEST(SeriesTest, Runs)
{
    auto f = MakeField({9, 1, 2, M, 1, 3, 2, 5});
    // Counts the bars just before 7 that are not above its value 5: cells 6, 5 and 4, then the
    // missing cell 3 ends the run.
    EXPECT_EQ(SeriesHighRun(*f, 7), 3) << "stops at the missing value";
    EXPECT_EQ(SeriesHighRun(*f, 2), 1) << "stops at the first value above";
    EXPECT_EQ(SeriesHighRun(*f, 3), 0);
    EXPECT_EQ(SeriesHighRun(*f, 0), 0);
    EXPECT_EQ(SeriesLowRun(*f, 4), 0);
    EXPECT_EQ(SeriesLowRun(*f, 1), 1);
    // Cell 5 holds 3, which is not below 2, and cell 4 holds 1, which is, so the run is 1.
    EXPECT_EQ(SeriesLowRun(*f, 6), 1);
}

TEST(SeriesTest, Sum)
{
    auto f = MakeField({1, 2, M, 4});
    // The second number is the window length: cells 1 to 3 give 2 + 4 = 6, with the missing one
    // skipped.
    EXPECT_EQ(SeriesSum(*f, 3, 3), 6.0);
    EXPECT_EQ(SeriesSum(*f, 3, 100), 7.0);
    EXPECT_EQ(SeriesSum(*f, 2, 1), 0.0);
    // The window is placed before it is cut to the data: eight bars ending at 10 start at 3, so
    // only the 4 is summed.
    EXPECT_EQ(SeriesSum(*f, 10, 8), 4.0);
}

TEST(SeriesTest, BarsSinceSignChange)
{
    struct Case
    {
        std::initializer_list<double> values;
        int i;
        int expected;
    };
    // The result is the distance back to the nearest value of opposite sign: in {1, -2, 3, 4} from
    // 3 it is 3 - 1 = 2. Trailing missing cells are skipped first, zeros count as neither sign,
    // and 0 is returned when no opposite value exists.
    const Case cases[] = {
        {{1, -2, 3, 4}, 3, 2},  {{0}, 0, 0},      {{-1, 2, M, M}, 3, 1}, {{1, 2, 3}, 2, 0},
        {{1, -2, 3, 4}, 99, 2}, {{1, -2}, -1, 0}, {{M, M}, 1, 0},        {{-1, 0, 0, -3}, 3, 0},
        {{2, 0, -1, -3}, 3, 3},
    };
    for (const Case& c : cases)
        EXPECT_EQ(SeriesBarsSinceSignChange(*MakeField(c.values), c.i), c.expected) << c.i;
}
