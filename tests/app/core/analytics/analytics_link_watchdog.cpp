// Stand-in for the watchdog in the usage analytics tests: writes the link token of its
// environment and the port of its command line ("-p") to $VANTORA_ANALYTICS_LINK_DIR/link
// (token, line end, port) and waits to be ended; the test links in its place.

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unistd.h>

int main(int argc, char **argv)
{
    const char *dir = std::getenv("VANTORA_ANALYTICS_LINK_DIR");
    const char *token = std::getenv("VANTORA_LINK_TOKEN");
    const char *port = "";
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "-p") == 0)
            port = argv[i + 1];
    if (dir && token) {
        const std::string path = std::string(dir) + "/link";
        const std::string part = path + ".part";
        if (FILE *f = std::fopen(part.c_str(), "w")) {
            std::fprintf(f, "%s\n%s", token, port);
            std::fclose(f);
            std::rename(part.c_str(), path.c_str());
        }
    }
    for (;;)
        pause();
}
