// Runs the data-service fuzz entry over seeded inputs: random JSON built from
// the keys the replies and "hosts.json" use, the same texts damaged, and texts
// that once ended the program.

#include "tests/fuzz/DataServiceFuzzInput.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>

namespace dataservicefuzztest
{
// Names are drawn with repetition, so known keys turn up at levels and with value types that a
// real reply would not have.
const char* const Keys[] = {"endpoints",
                            "HostFile",
                            "Libors",
                            "LIBOR3M",
                            "Token",
                            "DataBearerToken",
                            "Error",
                            "Response",
                            "Data",
                            "Symbol",
                            "BarDate",
                            "OptionsHistoricalInfo",
                            "IV",
                            "Bid",
                            "Ask",
                            "Last",
                            "OptionsLookbackMaximum"};
const char* const Texts[] = {"localhost", "127.0.0.1", "LOCALHOST",  "evil.example/path",
                             "a\r\nb",    "",          "2015-01-02", "5.25",
                             "nan",       "1e999",     "-",          "host.example"};

// Builds one value by drawing its kind: cases 0 to 3 are plain values, 4 and 5 objects, 6 an
// array. Beyond depth 4 only the plain kinds can be drawn, which bounds the recursion at five
// nested containers.
Json::Value RandomValue(std::mt19937& random, int depth)
{
    switch (random() % (depth > 4 ? 4 : 7))
    {
    case 0:
        return Json::Value(Texts[random() % std::size(Texts)]);
    case 1:
        return Json::Value(static_cast<int>(random() % 2000) - 1000);
    case 2:
        // Scales a 32-bit draw by a power of two from -40 to 39, giving tiny fractions as well as
        // numbers far beyond the integer range, yet still finite.
        return Json::Value(std::ldexp(static_cast<double>(random()), static_cast<int>(random() % 80) - 40));
    case 3:
        return random() % 2 ? Json::Value(true) : Json::Value();
    case 4:
    case 5:
    {
        Json::Value object(Json::objectValue);
        // Up to four members; a key drawn twice overwrites the earlier value, so the object may
        // end up smaller.
        for (int i = static_cast<int>(random() % 5); i > 0; --i)
            object[Keys[random() % std::size(Keys)]] = RandomValue(random, depth + 1);
        return object;
    }
    default:
    {
        Json::Value array(Json::arrayValue);
        for (int i = static_cast<int>(random() % 6); i > 0; --i)
            array.append(RandomValue(random, depth + 1));
        return array;
    }
    }
}

// Makes one to three edits, each replacing a character with a JSON delimiter, backslash, space or
// zero, or erasing up to four characters. The loop stops once the text is empty, because the
// modulo by its size would divide by zero.
void Damage(std::string& text, std::mt19937& random)
{
    for (int edits = 1 + static_cast<int>(random() % 3); edits > 0 && !text.empty(); --edits)
    {
        const auto at = random() % text.size();
        if (random() % 2)
            text[at] = "{}[],:\"\\ 0"[random() % 10];
        else
            text.erase(at, 1 + random() % 4);
    }
}

// Nothing is checked on return: an input passes if the entry comes back without a crash or an
// escaping exception.
void RunInput(dataservice_fuzz::Scratch& scratch, const std::string& text)
{
    dataservice_fuzz::DataServiceFuzzInput(scratch, reinterpret_cast<const std::uint8_t*>(text.data()),
                                           text.size());
}

TEST(DataServiceFuzz, SeededRandomAndDamagedInputs)
{
    dataservice_fuzz::Scratch scratch;
    // The fixed seed repeats the same inputs on every run, so a failure can be reproduced.
    std::mt19937 random(20240613);
    Json::StreamWriterBuilder writer;
    writer["indentation"] = "";
    for (int i = 0; i < 1500; ++i)
    {
        std::string text = Json::writeString(writer, RandomValue(random, 0));
        RunInput(scratch, text);
        // Damage works on the text just run, so each of the 1500 rounds gives one well-formed
        // input and one altered from it.
        Damage(text, random);
        RunInput(scratch, text);
    }
}

// Three inputs open 1000 or 5000 brackets and never close them, which strains recursive parsing.
// The last is well-formed but names the same host 100000 times.
TEST(DataServiceFuzz, TextsThatOnceEndedTheProgram)
{
    dataservice_fuzz::Scratch scratch;
    std::string repeated = R"({"Error":0,"HostFile":{"endpoints":[)";
    for (int i = 0; i < 100000; ++i)
        repeated += i == 0 ? "\"localhost\"" : ",\"localhost\"";
    repeated += "]}}";
    for (const std::string& text : {std::string(1000, '['), std::string(1000, '{'),
                                    R"({"endpoints":)" + std::string(5000, '['), repeated})
        RunInput(scratch, text);
}
} // namespace dataservicefuzztest
