#include "string_helper.h"

namespace zelrtc {

std::vector<std::string> String::Split(const std::string &text, const std::string &separator)
{
    std::vector<std::string> out;
    if (text.empty() || separator.empty())
        return out;
    size_t pos = text.find_first_not_of(separator);
    if (pos == std::string::npos)
        return out;
    for (;;) {
        const size_t at = text.find(separator, pos);
        if (at == std::string::npos) {
            if (pos < text.size())
                out.push_back(text.substr(pos));
            break;
        }
        if (at > pos)
            out.push_back(text.substr(pos, at - pos));
        pos = at + separator.size();
    }
    return out;
}

void String::Replace(std::string &text, const std::string &search, const std::string &replacement)
{
    if (search.empty() || text.empty() || search == replacement)
        return;
    size_t pos = 0;
    while ((pos = text.find(search, pos)) != std::string::npos) {
        text.replace(pos, search.size(), replacement);
        pos += replacement.size();
    }
}

int String::ParseURL(const std::string &url, URLInfo &info, const std::string &schemeSeparator)
{
    std::string rest = url;
    if (!schemeSeparator.empty()) {
        const size_t at = url.empty() ? std::string::npos : url.find(schemeSeparator);
        if (at == std::string::npos)
            return -1;
        rest = url.substr(at + schemeSeparator.size());
    }
    const size_t atSign = rest.find('@');
    if (atSign != std::string::npos) {
        const std::string userInfo = rest.substr(0, atSign);
        const size_t colon = userInfo.find(':');
        if (colon == std::string::npos) {
            info.user = userInfo;
        } else {
            info.user = userInfo.substr(0, colon);
            info.password = userInfo.substr(colon + 1);
        }
        rest = rest.substr(atSign + 1);
    }
    std::string hostPart = rest;
    std::string pathPart;
    bool hasPath = false;
    const size_t slash = rest.find('/');
    if (slash != std::string::npos) {
        hostPart = rest.substr(0, slash);
        pathPart = rest.substr(slash);
        hasPath = true;
    }
    const size_t colon = hostPart.find(':');
    if (colon == std::string::npos) {
        info.host = hostPart;
        info.port = "0";
    } else {
        info.host = hostPart.substr(0, colon);
        info.port = hostPart.substr(colon + 1);
    }
    if (!hasPath)
        return 0;
    const size_t q = pathPart.find('?');
    if (q == std::string::npos) {
        info.path = pathPart;
        return 0;
    }
    info.path = pathPart.substr(0, q);
    const std::string query = pathPart.substr(q + 1);
    size_t pos = 0;
    while (pos < query.size()) {
        const size_t eq = query.find('=', pos);
        if (eq == std::string::npos)
            break;
        const std::string key = query.substr(pos, eq - pos);
        const size_t amp = query.find('&', eq + 1);
        const std::string value =
            query.substr(eq + 1, amp == std::string::npos ? std::string::npos : amp - eq - 1);
        info.parameters.emplace(key, value);   // the first value of a key is kept
        if (amp == std::string::npos)
            break;
        pos = amp + 1;
    }
    return 0;
}

} // namespace zelrtc
