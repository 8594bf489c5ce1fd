#include "dataservice/HeatMapRequest.h"

#include "core/util/QueryText.h"

CHeatMapRequest::CHeatMapRequest(HeatMapQuery query, Completion completion)
    : m_response(std::make_shared<CHeatMapResponse>()), m_completion(std::move(completion)),
      m_query(std::move(query))
{
}

void CHeatMapRequest::BuildUrl(std::string& path, const std::string& userName, const std::string& token,
                               const std::string& productCode) const
{
    path = BuildCommonQuery("/data/optionsvolumeheatmap", userName, token, productCode);
    AppendQueryValue(path, "&group=", m_query.group);
    AppendQueryValue(path, "&type=", m_query.type);
    AppendQueryValue(path, "&offset=", m_query.offset);
    AppendQueryValue(path, "&strikes=", m_query.strikes);
    path += m_query.orderByOpenInterest ? "&orderbyoi=true" : "&orderbyoi=false";
}

void CHeatMapRequest::OnStatus(int status)
{
    m_response->replied = status == 200 ? 1 : 0;
    if (m_completion)
        m_completion(m_response);
}
