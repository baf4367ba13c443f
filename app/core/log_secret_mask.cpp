#include "log_secret_mask.h"

#include <cstring>

namespace {

inline bool isNameChar(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')
        || c == '_' || c == '-';
}

inline char lower(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

bool containsWord(const char *s, size_t n, const char *word)
{
    const size_t w = std::strlen(word);
    for (size_t i = 0; i + w <= n; ++i) {
        size_t k = 0;
        while (k < w && lower(s[i + k]) == word[k])
            ++k;
        if (k == w)
            return true;
    }
    return false;
}

bool isName(const char *s, size_t n, const char *name)
{
    return std::strlen(name) == n && containsWord(s, n, name);
}

bool isSecretName(const char *s, size_t n)
{
    // the speech service's query names its token "tok" and its API key "client_id"
    if (isName(s, n, "tok") || isName(s, n, "client_id"))
        return true;
    if (containsWord(s, n, "password") || containsWord(s, n, "passwd") || containsWord(s, n, "pwd")
        || containsWord(s, n, "token") || containsWord(s, n, "secret"))
        return true;
    return n >= 3 && lower(s[n - 3]) == 'k' && lower(s[n - 2]) == 'e' && lower(s[n - 1]) == 'y';
}

inline bool endsBareValue(char c)
{
    return c == '\0' || c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ',' || c == ';'
        || c == '&' || c == '"' || c == '\'' || c == '<' || c == '>' || c == ')' || c == ']'
        || c == '}';
}

// Cheap first look, so that ordinary lines cost one pass and no copy work.
bool mayHoldSecret(const char *s, size_t n)
{
    return containsWord(s, n, "pass") || containsWord(s, n, "pwd") || containsWord(s, n, "tok")
        || containsWord(s, n, "secret") || containsWord(s, n, "key") || containsWord(s, n, "client_id");
}

} // namespace

bool maskLogSecrets(const char *line, std::string &out)
{
    out.clear();
    if (!line)
        return false;
    const size_t n = std::strlen(line);
    if (!mayHoldSecret(line, n)) {
        out.assign(line, n);
        return false;
    }
    out.reserve(n + 16);
    bool masked = false;
    size_t i = 0;
    while (i < n) {
        if (!isNameChar(line[i]) || (i > 0 && isNameChar(line[i - 1]))) {
            out.push_back(line[i++]);
            continue;
        }
        size_t e = i;
        while (e < n && isNameChar(line[e]))
            ++e;
        out.append(line + i, e - i);
        if (!isSecretName(line + i, e - i)) {
            i = e;
            continue;
        }
        const bool element = i > 0 && line[i - 1] == '<';
        size_t p = e;
        if (p < n && (line[p] == '"' || line[p] == '\'') && i > 0 && line[i - 1] == line[p])
            ++p; // closing quote of a quoted JSON name
        size_t q = p;
        while (q < n && (line[q] == ' ' || line[q] == '\t'))
            ++q;
        if (q < n && (line[q] == '=' || line[q] == ':')) {
            ++q;
            while (q < n && (line[q] == ' ' || line[q] == '\t'))
                ++q;
            out.append(line + e, q - e);
            if (q < n && (line[q] == '"' || line[q] == '\'')) {
                const char quote = line[q];
                size_t v = q + 1;
                while (v < n && line[v] != quote) {
                    if (line[v] == '\\' && v + 1 < n)
                        ++v;
                    ++v;
                }
                out.push_back(quote);
                if (v > q + 1) {
                    out.append("***");
                    masked = true;
                }
                i = v; // the closing quote (if any) is copied by the main loop
            } else {
                size_t v = q;
                while (v < n && !endsBareValue(line[v]))
                    ++v;
                if (v > q) {
                    out.append("***");
                    masked = true;
                }
                i = v;
            }
        } else if (element && p == e && p < n && line[p] == '>') {
            size_t v = p + 1;
            while (v < n && line[v] != '<')
                ++v;
            out.push_back('>');
            if (v > p + 1) {
                out.append("***");
                masked = true;
            }
            i = v;
        } else {
            i = e;
        }
    }
    return masked;
}
