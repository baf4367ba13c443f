#pragma once
// Text helpers of the transport library (zelrtc::String): split, replace, URL parsing.
// The file is not called string.h so that it never stands in for the C header.

#include <map>
#include <string>
#include <vector>

namespace zelrtc {

struct URLInfo {
    std::string user;
    std::string password;
    std::string host;
    std::string port;
    std::string path;
    std::map<std::string, std::string> parameters;
};

class String {
public:
    static std::vector<std::string> Split(const std::string &text, const std::string &separator);
    static void Replace(std::string &text, const std::string &search, const std::string &replacement);
    static int ParseURL(const std::string &url, URLInfo &info, const std::string &schemeSeparator);
};

} // namespace zelrtc
