/*
 * Joins the common query and the owner's tail as they are, adding no separator or encoding.
 */
#include "dataservice/PassThroughRequests.h"

#include "core/util/QueryText.h"

std::string BuildPassThroughUrl(const char* path, const std::string& userName, const std::string& token,
                                const std::string& productCode, const std::string& queryTail)
{
    return BuildCommonQuery(path, userName, token, productCode) + queryTail;
}
