#pragma once
// Reply bodies of every shape a handler may meet instead of the one it expects: no object at
// all, an empty object, a body cut off mid-text, and the expected object with one key at a
// time holding a value of another type.

#include "broker/BrokerJson.h"

#include <json/json.h>

#include <string>
#include <vector>

namespace reply_shapes
{
struct Shape
{
    std::string name;
    std::string body;
    bool object = false; // the body is a JSON object
};

// Bodies that are no object: the handler can read nothing from them.
inline std::vector<Shape> NoObjectShapes()
{
    return {{"[]", "[]"},
            {"a text", "\"x\""},
            {"null", "null"},
            {"a number", "7"},
            {"a body cut short", R"({"Data":[{"Time":"2030-01-0)"}};
}

// The shapes above and the empty object.
inline std::vector<Shape> BasicShapes()
{
    std::vector<Shape> shapes = NoObjectShapes();
    shapes.push_back({"{}", "{}", true});
    return shapes;
}

// The kind of a value, with every number one kind.
inline int KindOf(const Json::Value& value)
{
    return value.isDouble() ? Json::realValue : value.type();
}

// `valid` with each of `keys` in turn holding every value of another type than its own.
inline std::vector<Shape> WrongTypedKeys(const Json::Value& valid, const std::vector<std::string>& keys)
{
    std::vector<Shape> shapes;
    const char* const others[] = {"\"x\"", "7", "[1]", R"({"a":1})", "true"};
    for (const std::string& key : keys)
        for (const char* text : others)
        {
            Json::Value other;
            ParseBrokerJson(text, other);
            if (KindOf(other) == KindOf(valid[key]))
                continue;
            Json::Value body = valid;
            body[key] = other;
            shapes.push_back({key + " = " + text, WriteCompactJson(body), true});
        }
    return shapes;
}

// Everything above for one handler.
inline std::vector<Shape> AllShapes(const Json::Value& valid, const std::vector<std::string>& keys)
{
    std::vector<Shape> shapes = BasicShapes();
    for (Shape& shape : WrongTypedKeys(valid, keys))
        shapes.push_back(std::move(shape));
    return shapes;
}
} // namespace reply_shapes
