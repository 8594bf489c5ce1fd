/*
 * Builds the request path from the common query and the stored tail, then passes the shared
 * response to the completion when the call ends.
 */
#include "core/data/OVMStudyRequest.h"

#include "core/util/QueryText.h"

#include <utility>

COVMStudyRequest::COVMStudyRequest(std::shared_ptr<COVMStudyResponse> response, Completion completion,
                                   std::string queryTail)
    : m_response(std::move(response)), m_completion(std::move(completion)), m_queryTail(std::move(queryTail))
{
}

void COVMStudyRequest::BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                                const std::string& productCode) const
{
    path = BuildCommonQuery("/data/ovmstudy", userName, token, productCode) + m_queryTail;
}

void COVMStudyRequest::Complete(int status)
{
    // Set before the completion runs, so it sees the outcome; any status but 200 gives false.
    m_response->ok = status == 200;
    if (m_completion)
        m_completion(m_response);
}
