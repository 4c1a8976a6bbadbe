#include "CCurlHttpPost.h"

#include <curl/curl.h>

namespace online {

CCurlHttpPost::CCurlHttpPost(const std::string& url, int32_t connectTimeoutMs, int32_t totalTimeoutMs)
    : CCurlHttpBase(url, std::string(), connectTimeoutMs, totalTimeoutMs, false)
{
}

CCurlHttpPost::~CCurlHttpPost() = default;

bool CCurlHttpPost::curSetOpt()
{
    // The body is a C string for libcurl: it ends at its first zero byte.
    return failOption(curl_easy_setopt(handle_, CURLOPT_POST, 1L)) &&
        failOption(curl_easy_setopt(handle_, CURLOPT_POSTFIELDS, body_.c_str()));
}

}  // namespace online
