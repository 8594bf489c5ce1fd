// Random input must never crash the reply readers or the base64 decoder that
// reads what the encoder writes.
#include "core/util/Base64.h"
#include "core/util/JsonAccess.h"
#include "platform/system/Crypto.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <random>

namespace jsonfuzztest
{
// Whole tokens, valid and broken, mixed with numbers at or past the limits of their types, a lone
// surrogate escape and a raw 0xFF byte. Pure random bytes would seldom get past the parser's first
// character.
const char* const Fragments[] = {
    "{",
    "}",
    "[",
    "]",
    ",",
    ":",
    "\"a\"",
    "\"Price\"",
    "\"101.5\"",
    "\"nan\"",
    "\"\"",
    "null",
    "true",
    "false",
    "-0",
    "1e308",
    "1e-400",
    "3000000000",
    "-9223372036854775808",
    "18446744073709551615",
    "0.5",
    "\"true\"",
    "\"  12x\"",
    "\"\\u00e9\"",
    "\"\\ud800\"",
    "1e999",
    " ",
    "\"\xff\"",
};

// Joins 0 to 24 pieces, about a quarter of them single random bytes and the rest fragments, so
// some texts parse and others break partway.
std::string RandomText(std::mt19937& rng)
{
    std::string text;
    const int pieces = std::uniform_int_distribution<int>(0, 24)(rng);
    for (int i = 0; i < pieces; ++i)
    {
        if (rng() % 4 == 0)
            text += static_cast<char>(rng() & 0xFF);
        else
            text += Fragments[rng() % std::size(Fragments)];
    }
    return text;
}

// Builds values directly, which reaches cases such as NaN and infinity that standard JSON text
// can't express.
Json::Value RandomValue(std::mt19937& rng, int depth)
{
    // At depth 0 the draw stops at case 8, which leaves out arrays and objects. Each nested call
    // passes depth - 1, so the recursion ends.
    switch (rng() % (depth > 0 ? 11 : 9))
    {
    case 0:
        return Json::Value();
    case 1:
        return Json::Value(static_cast<Json::Int64>((static_cast<std::uint64_t>(rng()) << 32) | rng()));
    case 2:
        // Within 2^32 of the top of the unsigned range, so the number never fits a signed 64-bit
        // integer.
        return Json::Value(std::numeric_limits<Json::UInt64>::max() - rng());
    case 3:
    {
        // The two halves lie just outside the int range, though cutting the fraction would bring
        // them back to its ends. DBL_MIN is also what the double readers answer for "no number".
        const double specials[] = {std::nan(""),  INFINITY,     -INFINITY, 1e300,
                                   -2147483648.5, 2147483647.5, DBL_MIN};
        return Json::Value(specials[rng() % std::size(specials)]);
    }
    case 4:
        return Json::Value(std::uniform_real_distribution<double>(-1e10, 1e10)(rng));
    case 5:
        return Json::Value(rng() % 2 == 0);
    case 6:
    case 7:
        return Json::Value(RandomText(rng));
    case 8:
        return Json::Value(std::string(Fragments[rng() % std::size(Fragments)]));
    case 9:
    {
        Json::Value array(Json::arrayValue);
        for (unsigned i = rng() % 4; i > 0; --i)
            array.append(RandomValue(rng, depth - 1));
        return array;
    }
    default:
    {
        Json::Value object(Json::objectValue);
        // Keys run from "a" to "d", the ones ReadEverything looks up. A repeated key overwrites
        // the earlier member, so the object may end up smaller than the count drawn.
        for (unsigned i = rng() % 5; i > 0; --i)
            object[std::string(1, static_cast<char>('a' + rng() % 4))] = RandomValue(rng, depth - 1);
        return object;
    }
    }
}

// Compared as text: a NaN member never equals itself.
std::string Dump(const Json::Value& value)
{
    Json::StreamWriterBuilder builder;
    builder["indentation"] = "";
    return Json::writeString(builder, value);
}

// Calls every accessor on the value and, for objects and arrays, on what
// they hold; the value must come out unchanged.
void ReadEverything(const Json::Value& value, int depth)
{
    // The results are dropped on purpose: what counts is that no call crashes, throws or changes
    // the value, whatever its shape.
    const char* keys[] = {"a", "b", "c", "d", "Price", ""};
    for (const char* key : keys)
    {
        JsonGetDouble(value, key);
        JsonGetDouble(value, std::string(key));
        JsonGetDoubleAverage(value, key, "a");
        JsonGetInt(value, key);
        JsonGetBool(value, key);
        JsonGetString(value, key);
    }
    JsonAsDouble(value);
    JsonAsInt(value);
    JsonAsString(value);
    // The depth bound caps the recursion, since parsed text may nest deeper than RandomValue does.
    if (depth > 0 && (value.isObject() || value.isArray()))
    {
        for (const auto& member : value)
            ReadEverything(member, depth - 1);
    }
}
} // namespace jsonfuzztest

TEST(JsonFuzzTest, AccessorsSurviveRandomReplies)
{
    // A fixed seed repeats the generator's sequence, so a failing round can be run again.
    std::mt19937 rng(20240315);
    Json::CharReaderBuilder builder;
    std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
    for (int i = 0; i < 3000; ++i)
    {
        const std::string text = jsonfuzztest::RandomText(rng);
        Json::Value parsed;
        std::string errors;
        // The parse result is ignored: the accessors must cope with whatever a failed parse leaves
        // behind as well as with a complete value.
        reader->parse(text.data(), text.data() + text.size(), &parsed, &errors);
        const std::string before = jsonfuzztest::Dump(parsed);
        jsonfuzztest::ReadEverything(parsed, 4);
        EXPECT_EQ(jsonfuzztest::Dump(parsed), before) << text;

        const Json::Value built = jsonfuzztest::RandomValue(rng, 3);
        const std::string copy = jsonfuzztest::Dump(built);
        jsonfuzztest::ReadEverything(built, 4);
        EXPECT_EQ(jsonfuzztest::Dump(built), copy);
    }
}

TEST(JsonFuzzTest, Base64DecoderSurvivesRandomTextAndReadsTheEncoder)
{
    std::mt19937 rng(4648);
    for (int i = 0; i < 3000; ++i)
    {
        std::string noise(rng() % 40, '\0');
        // About a third of the characters come from padding, dots and the symbols of the standard
        // and URL alphabets, so the noise also gets into the decoder's special cases. The literal
        // has seven characters, so % 7 never picks its closing zero.
        for (char& c : noise)
            c = rng() % 3 == 0 ? "=.-_+/A"[rng() % 7] : static_cast<char>(rng() & 0xFF);
        std::string decoded;
        DecodeBase64(noise, decoded, false);
        DecodeBase64(noise, decoded, true);

        // Lengths run from 0 to 49, which takes in empty input and every remainder modulo 3, where
        // base64 padding differs.
        std::vector<std::uint8_t> bytes(rng() % 50);
        for (auto& b : bytes)
            b = static_cast<std::uint8_t>(rng());
        const std::string original(bytes.begin(), bytes.end());
        // decoded still holds what the noise left there, so the comparison also proves that a
        // successful decode replaces the output rather than adding to it.
        ASSERT_TRUE(DecodeBase64(Base64Encode(bytes.data(), bytes.size(), false, false), decoded, false));
        EXPECT_EQ(decoded, original);
        ASSERT_TRUE(DecodeBase64(Base64Encode(bytes.data(), bytes.size(), true, true), decoded, true));
        EXPECT_EQ(decoded, original);
    }
}
