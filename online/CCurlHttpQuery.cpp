/*
 * Passes the URL and timeouts to CCurlHttpBase with an empty second argument and false.
 */
#include "CCurlHttpQuery.h"

namespace online {

CCurlHttpQuery::CCurlHttpQuery(const std::string& url, int32_t connectTimeoutMs, int32_t totalTimeoutMs)
    : CCurlHttpBase(url, std::string(), connectTimeoutMs, totalTimeoutMs, false)
{
}

CCurlHttpQuery::~CCurlHttpQuery() = default;

}  // namespace online
