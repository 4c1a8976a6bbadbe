/*
 * Wraps libcurl's global init and cleanup in one mutex and a started flag.
 */
#include "CCurlHttpGlobal.h"

#include <curl/curl.h>
#include <mutex>

namespace online {

namespace {
std::mutex g_globalLock;
bool g_started = false;
}  // namespace

bool CCurlHttpGlobal::globalInit()
{
    std::lock_guard lock(g_globalLock);
    if (!g_started)
        g_started = curl_global_init(CURL_GLOBAL_WIN32) == CURLE_OK;
    return g_started;
}

bool CCurlHttpGlobal::globalCleanup()
{
    std::lock_guard lock(g_globalLock);
    if (g_started) {
        // Runs only after a successful init and clears the flag, so a later globalInit starts
        // libcurl again.
        curl_global_cleanup();
        g_started = false;
    }
    return true;
}

}  // namespace online
