/*
 * Adds no members or options of its own to CCurlHttpBase; everything comes from the base class.
 */
#pragma once
// A GET request.
#include "CCurlHttpBase.h"

namespace online {

class CCurlHttpQuery : public CCurlHttpBase {
public:
    CCurlHttpQuery() = default;
    CCurlHttpQuery(const std::string& url, int32_t connectTimeoutMs, int32_t totalTimeoutMs);
    ~CCurlHttpQuery() override;
};

}  // namespace online
