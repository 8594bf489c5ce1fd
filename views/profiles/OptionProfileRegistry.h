#pragma once
// The option profile's signal hub: the shared one, and the function its criteria strip calls.

#include "views/profiles/OptionProfileCriteria.h"
#include "views/profiles/ProfileRegistry.h"

#include <functional>

class OptionProfileRegistry : public ProfileRegistry
{
public:
    using CriteriaFunction = std::function<void(const OptionProfileCriteria&)>;

    virtual CriteriaFunction CriteriaFn() = 0;
};
