#pragma once
// What the HTTP exchange and the file download share: the transfer library's
// one-time set-up and the trust store with the extra authority. Platform
// sources only.

#include <curl/curl.h>

namespace http_detail
{
void GlobalInit();
// The transfer library's SSL-context hook: trusts the system's authorities plus
// those in the file named by `user` (a std::string*).
CURLcode AddExtraAuthority(CURL* curl, void* sslContext, void* user);
} // namespace http_detail
