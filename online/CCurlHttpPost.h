#pragma once
// A form POST: the body is sent as it is, with libcurl's default form content type.
#include "CCurlHttpBase.h"

namespace online {

class CCurlHttpPost : public CCurlHttpBase {
public:
    CCurlHttpPost() = default;
    CCurlHttpPost(const std::string& url, int32_t connectTimeoutMs, int32_t totalTimeoutMs);
    ~CCurlHttpPost() override;

    const std::string& body() const { return body_; }
    void setBody(const std::string& body) { body_ = body; }

protected:
    bool curSetOpt() override;

private:
    std::string body_;
};

}  // namespace online
