#pragma once
// Text-to-speech client of the alarm sound page: an OAuth 2.0 client-credentials token
// request, then a text-to-audio request, both HTTP/1.0 GET over verified TLS (the client's
// one trust: system roots plus the SDK's CA file), the audio or the service's error reply
// written to a file. A call blocks its thread for the whole exchange (the page runs it on
// a worker). Hosts, ports, keys, User-Agent product and cuid come from vantora.ini group
// "TTS"; nothing of them is built in, and keys and tokens reach no log line.

#include <QString>

#include <cstddef>
#include <string>

struct TtsSettings {
    std::string tokenHost;
    int tokenPort = 443;
    std::string speechHost;
    int speechPort = 443;
    std::string apiKey;
    std::string secretKey;
    std::string product;   // the User-Agent line
    std::string cuid;

    // vantora.ini group "TTS": TokenHost, TokenPort, SpeechHost, SpeechPort, ApiKey,
    // SecretKey, Product, Cuid.
    static TtsSettings fromConfig();
    bool usable() const { return !tokenHost.empty() && !speechHost.empty() && !apiKey.empty() && !secretKey.empty(); }
};

struct TtsRequest {
    char apiKey[128] = {};
    char secretKey[128] = {};
    char text[1540] = {};
    char cuid[20] = {};
    int spd = 5;
    int pit = 5;
    int vol = 5;
    int per = 0;
    int aue = 5;
    char extension[4] = {};
};

class TextToSpeechClient
{
public:
    static constexpr size_t kReplyBytes = 1024 * 1024;   // larger replies are refused
    static constexpr int kTimeoutMs = 10000;
    static constexpr int kConnectWaitMs = 2000;
    // transport results beyond the classic table
    enum { ReplyTooLarge = 21, ReplyIncomplete = 22 };

    TextToSpeechClient();
    explicit TextToSpeechClient(const TtsSettings &settings);

    const TtsSettings &settings() const { return m_settings; }
    void setSettings(const TtsSettings &settings) { m_settings = settings; }

    // 0 audio written to base + "." + extension; -1 invalid argument, unusable token reply
    // or file not created; -2 the service's reply written to base + ".txt"; -98 empty token
    // reply; -99 a request failed; else the token reply's "code".
    int textToAudio(const char *outputBase, const char *text, int per, int spd, int pit, int vol, int aue);
    int requestTtsToken(const char *apiKey, const char *secretKey, const char *scope, char *token, size_t tokenSize);
    int requestTextToAudio(const TtsRequest *request, const char *token, const char *outputBase);

    // One request and its reply; *length is the buffer size in and the bytes received out.
    int httpsRequest(const char *host, int port, const char *request, size_t requestLength, char *reply,
                     size_t *length, int timeoutMs);
    int httpRequest(const char *host, int port, const char *request, size_t requestLength, char *reply,
                    size_t *length, int timeoutMs);

    static std::string urlEncode(const std::string &bytes);
    static std::string urlDecode(const std::string &text);
    static int hexDigitValue(char c);
    static char hexDigitChar(int value);
    // The system's "ANSI" code page is UTF-8 here.
    static std::u16string ansiToWide(const std::string &ansi);
    static std::string wideToAnsi(const std::u16string &wide);
    static std::string wideToUtf8(const std::u16string &wide);
    // At most maxBytes of UTF-8, never ending inside a character.
    static std::string cutUtf8(const std::string &text, size_t maxBytes);
    static int extractHttpBody(const char *reply, size_t replyLength, char *destination, size_t *length);
    // 0 when the Content-Type header's value starts with "audio/", 1 otherwise, -1 for no reply.
    static int isAudioReply(const char *reply, size_t replyLength);
    static int winsockStartup() { return 0; }   // nothing to start on POSIX sockets
    static void winsockCleanup() {}

    // The cookie kept for a host (tests).
    static std::string cookieFor(const std::string &host);
    static void clearCookies();

private:
    int transfer(bool tls, const char *host, int port, const char *request, size_t requestLength, char *reply,
                 size_t *length, int timeoutMs);
    std::string buildRequest(const std::string &target, const std::string &host) const;

    TtsSettings m_settings;
};
