/*
 * Checks the readers that take numbers, texts and flags out of a JsonCpp value, and the parsers
 * that guard text from outside. The reader tests share one parsed reply and look keys up in it; a
 * missing or unusable value comes back as DBL_MIN, 0, false or an empty text, depending on the
 * type asked for. The parser tests check limits on size, value count and nesting, and that a
 * refused text leaves the caller's value as it was. The last test feeds parsed values of many
 * shapes to the member and element readers.
 */
#include "core/util/JsonAccess.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <memory>

namespace jsonaccesstest
{
// Goes straight to the library's reader rather than ParseJsonText, so the accessor tests don't
// depend on the parser tested further down. A parse failure is reported with the library's
// message, and the test goes on with whatever root holds.
Json::Value Parse(const std::string& text)
{
    Json::Value root;
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    std::string errors;
    EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors)) << errors;
    return root;
}

// Parsed on first use and then shared by the tests; being const, it also makes operator[] pick the
// overload that can't add members.
const Json::Value& Reply()
{
    static const Json::Value reply = Parse(R"({
        "PriceText": "101.5", "Price": 101.5, "Int": 42, "Big": 3000000000, "Neg": -7,
        "Null": null, "True": true, "False": false, "Abc": "abc", "Nan": "nan",
        "Lead": "  12abc", "Huge": "1e999", "Tiny": "1e-400", "IntText": "3.9",
        "BigText": "3000000000", "Real": 2.9, "NegReal": -2.9, "TrueText": "true",
        "TrueCaps": "True", "Yes": "yes", "One": 1, "Zero": 0, "Half": 0.5,
        "Arr": [1, 2], "Obj": {"a": 1}, "Empty": "", "Name": "IBM",
        "OpenBid": 10, "OpenAsk": "11"
    })");
    return reply;
}
} // namespace jsonaccesstest

using jsonaccesstest::Reply;

TEST(JsonAccessTest, GetDouble)
{
    // DBL_MIN stands for "no number". Text is read from its front, so "  12abc" gives 12, but a
    // text that overflows (1e999) or underflows (1e-400) counts as no number, and so does a real
    // true.
    const struct
    {
        const char* key;
        double value;
    } cases[] = {
        {"PriceText", 101.5}, {"Price", 101.5},  {"Int", 42.0},    {"Big", 3e9},     {"Missing", DBL_MIN},
        {"Null", DBL_MIN},    {"True", DBL_MIN}, {"Abc", DBL_MIN}, {"Nan", DBL_MIN}, {"Lead", 12.0},
        {"Huge", DBL_MIN},    {"Tiny", DBL_MIN}, {"Arr", DBL_MIN}, {"Obj", DBL_MIN}, {"Empty", DBL_MIN},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonGetDouble(Reply(), c.key), c.value) << c.key;
}

// The const char* form turns a parsed "nan" into DBL_MIN, while the std::string form and
// JsonAsDouble hand the NaN on, so callers of those two need their own check. isnan is needed here
// because a NaN never compares equal.
TEST(JsonAccessTest, StringKeyAndValueFormsKeepParsedNan)
{
    EXPECT_TRUE(std::isnan(JsonGetDouble(Reply(), std::string("Nan"))));
    EXPECT_TRUE(std::isnan(JsonAsDouble(Reply()["Nan"])));
    EXPECT_EQ(JsonGetDouble(Reply(), std::string("PriceText")), 101.5);
    EXPECT_EQ(JsonGetDouble(Reply(), std::string("Missing")), DBL_MIN);
    EXPECT_EQ(JsonAsDouble(Json::Value()), DBL_MIN);
    EXPECT_EQ(JsonAsDouble(Json::Value("7.25")), 7.25);
    EXPECT_EQ(JsonAsDouble(Json::Value(true)), DBL_MIN);
}

TEST(JsonAccessTest, DoubleAverage)
{
    // (10 + 11) / 2 = 10.5, with one side a number and the other a text. If either side is missing
    // there is no average, rather than the half that is known.
    EXPECT_EQ(JsonGetDoubleAverage(Reply(), "OpenBid", "OpenAsk"), 10.5);
    EXPECT_EQ(JsonGetDoubleAverage(Reply(), "OpenBid", "Missing"), DBL_MIN);
    EXPECT_EQ(JsonGetDoubleAverage(Reply(), "Missing", "OpenAsk"), DBL_MIN);
}

TEST(JsonAccessTest, GetInt)
{
    // Fractions are cut towards zero, so 2.9 gives 2 and -2.9 gives -2. 3000000000 is past the int
    // maximum of 2147483647 and gives 0, not a wrapped or clamped number. Unlike the double
    // reader, this one takes true as 1.
    const struct
    {
        const char* key;
        int value;
    } cases[] = {
        {"Int", 42}, {"Big", 0},   {"IntText", 3}, {"BigText", 0}, {"Real", 2}, {"NegReal", -2},
        {"True", 1}, {"False", 0}, {"Null", 0},    {"Missing", 0}, {"Abc", 0},  {"Lead", 12},
        {"Arr", 0},  {"Obj", 0},   {"Neg", -7},    {"Empty", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonGetInt(Reply(), c.key), c.value) << c.key;
    EXPECT_EQ(JsonAsInt(Json::Value("17")), 17);
    EXPECT_EQ(JsonAsInt(Json::Value(1e12)), 0);
}

TEST(JsonAccessTest, GetBool)
{
    // Numbers count as true when they aren't zero, even 0.5. Among texts, "true" is accepted in
    // lower case; "True" and "yes" give false.
    const struct
    {
        const char* key;
        bool value;
    } cases[] = {
        {"TrueText", true},  {"One", true},  {"True", true},  {"Half", true},
        {"TrueCaps", false}, {"Yes", false}, {"Zero", false}, {"Null", false},
        {"Missing", false},  {"Arr", false}, {"Obj", false},  {"False", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(JsonGetBool(Reply(), c.key), c.value) << c.key;
}

TEST(JsonAccessTest, GetString)
{
    EXPECT_EQ(JsonGetString(Reply(), "Name"), "IBM");
    EXPECT_EQ(JsonGetString(Reply(), "PriceText"), "101.5");
    // Numbers aren't turned into text: Price gives an empty string where PriceText, the same
    // figure in quotes, gives "101.5".
    EXPECT_EQ(JsonGetString(Reply(), "Price"), "");
    EXPECT_EQ(JsonGetString(Reply(), "Null"), "");
    EXPECT_EQ(JsonGetString(Reply(), "Missing"), "");
    EXPECT_EQ(JsonGetString(Reply(), "Obj"), "");
    EXPECT_EQ(JsonAsString(Json::Value("x")), "x");
    EXPECT_EQ(JsonAsString(Json::Value(5)), "");
}

// JsonCpp's non-const operator[] adds a null member for a key it doesn't find. The values here are
// left non-const so that a reader using it would show up as a larger size or a new member.
TEST(JsonAccessTest, LookupsNeverChangeTheValue)
{
    Json::Value reply = jsonaccesstest::Parse(R"({"a": 1})");
    Json::Value nothing; // null
    Json::Value array = jsonaccesstest::Parse("[1, 2]");
    JsonGetDouble(reply, "b");
    JsonGetInt(reply, "c");
    JsonGetString(reply, "d");
    JsonGetBool(reply, "e");
    JsonGetDouble(nothing, "a");
    JsonGetInt(array, "a");
    EXPECT_EQ(reply.size(), 1u);
    EXPECT_FALSE(reply.isMember("b"));
    EXPECT_TRUE(nothing.isNull());
    EXPECT_EQ(array.size(), 2u);
    EXPECT_EQ(JsonGetDouble(array, "a"), DBL_MIN);
    EXPECT_EQ(JsonGetDouble(Json::Value(5), "a"), DBL_MIN);
}

TEST(JsonAccessTest, KeysWithEmbeddedBytesAndNullPointer)
{
    Json::Value reply(Json::objectValue);
    // The explicit length 3 keeps the zero byte and the "b" in the key; built from a plain
    // literal, the key would end after "a".
    reply[std::string("a\0b", 3)] = 2.5;
    EXPECT_EQ(JsonGetDouble(reply, std::string("a\0b", 3)), 2.5);
    // A lookup that stopped at the zero byte would wrongly match the stored key here.
    EXPECT_EQ(JsonGetDouble(reply, "a"), DBL_MIN);
    EXPECT_EQ(JsonGetDouble(reply, static_cast<const char*>(nullptr)), DBL_MIN);
}

TEST(JsonAccessTest, FrameworkStringFormsReadTheSame)
{
    EXPECT_EQ(JsonGetCString(Reply(), "Name"), "IBM");
    EXPECT_EQ(JsonGetCString(Reply(), "Price"), "");
    EXPECT_EQ(JsonAsCString(Reply()["Name"]), "IBM");
}

namespace jsonaccesstest
{
// Outside text either parses whole or fails cleanly, whatever the parser meets.
TEST(JsonAccessTest, ParseJsonTextFailsCleanly)
{
    // Exactly JsonNestingLimit arrays deep, the deepest text that still parses; the case that
    // wraps it in one more pair of brackets must fail.
    const std::string nested = std::string(JsonNestingLimit, '[') + std::string(JsonNestingLimit, ']');
    const struct
    {
        std::string text;
        bool parses;
    } cases[] = {
        {R"({"a":[1,2]})", true},
        {"[]", true},
        {"3", true},
        {nested, true},
        {std::string(1000, '['), false}, // past the nesting limit: the parser throws
        {"[" + nested + "]", false},
        {"null", false},
        {"", false},
        {"{} {}", false},
        {"{\"a\":", false},
        {"\xFF", false},
    };
    for (const auto& c : cases)
    {
        // Starts as a recognisable text so that a failed parse which cleared or partly filled the
        // output would be noticed.
        Json::Value value("untouched");
        EXPECT_EQ(ParseJsonText(c.text, value), c.parses) << c.text.substr(0, 20);
        if (!c.parses)
        {
            EXPECT_EQ(value, Json::Value("untouched"));
        }
    }
    Json::Value value;
    // The third argument caps the text's bytes: "[1]" is 3 and fits, while a trailing blank makes
    // 4 and is refused though the JSON is fine.
    EXPECT_TRUE(ParseJsonText("[1]", value, 3));
    EXPECT_FALSE(ParseJsonText("[1] ", value, 3));
    EXPECT_FALSE(ParseJsonText("[1] // note", value));
}

// Outside text has a size and a value count of its own before the parser builds anything:
// every parsed value costs far more memory than its text.
TEST(JsonAccessTest, ParseJsonTextRefusesTextPastItsSizeOrValueLimit)
{
    Json::Value value("untouched");
    // "[", blanks and "]": exactly the limit, then one byte more.
    EXPECT_TRUE(ParseJsonText("[" + std::string(JsonTextLimit - 2, ' ') + "]", value));
    EXPECT_FALSE(ParseJsonText("[" + std::string(JsonTextLimit - 1, ' ') + "]", value));

    // The array and its JsonValueLimit elements: one value too many, refused before parsing.
    std::string numbers = "[";
    numbers.reserve(2 * JsonValueLimit + 2);
    // Writes one element fewer than the limit, and the "0]" added below supplies the last. With a
    // limit of 4 the text would be "[0,0,0,0]": four elements and the array itself, five values.
    for (std::size_t k = 1; k < JsonValueLimit; ++k)
        numbers += "0,";
    value = Json::Value("untouched");
    EXPECT_FALSE(ParseJsonText(numbers + "0]", value));
    EXPECT_EQ(value, Json::Value("untouched"));
    // The escaped quote must not end its string, or the comma and bracket after it would be taken
    // for structure. The outer array holds two values, a text and an object.
    EXPECT_TRUE(ParseJsonText(R"(["a,[b,{c", {"k":[1,"\",]"]}])", value))
        << "separators in strings count for nothing";
    EXPECT_EQ(value.size(), 2u);
}

// A stream record may be "null"; a caller's own depth limit (values open at once) holds, and a
// reader made for one depth is not used for another.
TEST(JsonAccessTest, ParseOutsideJsonTakesNullAndTheCallersDepth)
{
    Json::Value value("untouched");
    // ParseJsonText refuses "null"; here it succeeds and replaces the old value, so callers must
    // be ready for a null result.
    EXPECT_TRUE(ParseOutsideJson("null", value, 10));
    EXPECT_TRUE(value.isNull());
    // The innermost number counts towards the depth: "[[1]]" has two arrays and a number open,
    // which is 3, and "[[[1]]]" has 4.
    EXPECT_TRUE(ParseOutsideJson("[[1]]", value, 10, 3));
    EXPECT_FALSE(ParseOutsideJson("[[[1]]]", value, 10, 3));
    EXPECT_TRUE(ParseOutsideJson("[[[1]]]", value, 10, 4));
    // Repeats the refused call after the same text passed at depth 4; a reader kept from that call
    // would let it through.
    EXPECT_FALSE(ParseOutsideJson("[[[1]]]", value, 10, 3));
}
} // namespace jsonaccesstest

namespace jsonaccesstest
{
// The library's own operator[] throws on an array, a text or a number; the member and
// element readers answer null for every shape instead.
TEST(JsonAccessTest, MembersAndElementsOfAnyShapeNeverThrow)
{
    // Of these shapes, one has a "Data" member and one has an element at index 1; none reaches
    // index 2. The expectations below compare the text with those two.
    const char* const shapes[] = {"[]", "[1,2]", "\"x\"", "null", "{}", "7", "true", R"({"Data":[5]})"};
    for (const char* text : shapes)
    {
        SCOPED_TRACE(text);
        Json::Value value;
        ASSERT_TRUE(ParseOutsideJson(text, value, 100));
        // JsonMember returns a reference, and keeping its address lets the result be examined
        // after the no-throw check.
        const Json::Value* member = nullptr;
        EXPECT_NO_THROW(member = &JsonMember(value, "Data"));
        EXPECT_EQ(member->isArray(), std::string(text) == R"({"Data":[5]})");
        EXPECT_EQ(JsonHasMember(value, "Data"), member->isArray());
        // A missing member reads as null and null can be read again, so nested lookups need no
        // check between the steps.
        EXPECT_TRUE(JsonMember(JsonMember(value, "Snapshot"), "Data").isNull());
        EXPECT_EQ(JsonElement(value, 1).isNull(), std::string(text) != "[1,2]");
        EXPECT_TRUE(JsonElement(value, 2).isNull());
    }
    Json::Value object(Json::objectValue);
    // A member that holds null still counts as present, which a null answer from JsonMember can't
    // tell from an absent one.
    object["Present"] = Json::Value();
    EXPECT_TRUE(JsonHasMember(object, "Present"));
    EXPECT_FALSE(JsonHasMember(object, "Absent"));
}
} // namespace jsonaccesstest
