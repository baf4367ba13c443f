/* A host written in C that includes only zelrtc.h and links only libzelrtc.so: starts
 * the engine, sets properties through the property table, stops it, and repeats the
 * start and stop a hundred times; afterwards no engine thread is left. */

#include "zelrtc.h"

#include <dirent.h>
#include <stdio.h>
#include <string.h>

/* The cJSON functions come from libzelrtc.so too. */
extern void *cJSON_Parse(const char *text);
extern char *cJSON_PrintUnformatted(const void *item);
extern void cJSON_Delete(void *item);
extern void cJSON_free(void *p);

static int failures = 0;
#define CHECK(cond)                                                                    \
    do {                                                                               \
        if (!(cond)) {                                                                 \
            fprintf(stderr, "FAIL %s:%d: %s\n", __FILE__, __LINE__, #cond);            \
            ++failures;                                                                \
        }                                                                              \
    } while (0)

static int threadCount(void)
{
    DIR *d = opendir("/proc/self/task");
    int n = 0;
    struct dirent *e;
    if (!d)
        return -1;
    while ((e = readdir(d)))
        if (e->d_name[0] != '.')
            ++n;
    closedir(d);
    return n;
}

static int logLines = 0;
static void onLog(int level, const char *line, int length, void *user)
{
    (void)level;
    (void)line;
    (void)length;
    (void)user;
    ++logLines;
}

int main(void)
{
    const int baseline = threadCount();
    struct {
        unsigned id;
        const char *value;
        int result;
    } rows[] = {
        {0, "host-user", 0},  {1, "debug", 0},      {1, "", 0},          {2, ".", 0},
        {13, "0", -1},        {13, "50", 0},        {16, "64", 0},       {16, "2097152", -1},
        {25, "0", -1},        {27, "1", 0},         {30, "500,300", -1}, {30, "100,900", 0},
        {41, "200", 0},       {5, "3", -1},         {57, "1", -1},       {1000, "1", -1},
        {4, "a:1,b:2:10", 0}, {4, "nothing", -1},
    };
    size_t i;
    int round;

    CHECK(ZELRTC_SetProperties(0, NULL) == -1);
    for (i = 0; i < sizeof(rows) / sizeof(rows[0]); ++i) {
        const int rc = ZELRTC_SetProperties(rows[i].id, rows[i].value);
        if (rc != rows[i].result) {
            fprintf(stderr, "FAIL property %u '%s': %d, expected %d\n", rows[i].id,
                    rows[i].value, rc, rows[i].result);
            ++failures;
        }
    }
    CHECK(ZELRTC_SetProperties(1, "info") == 0);
    CHECK(strcmp(ZELRTC_GetVersion(), "1.5.2.7") == 0);
    CHECK(ZELRTC_EngineStopped() == 0);

    CHECK(ZELRTC_Startup(NULL, onLog, NULL, 0, 0) == 0);
    CHECK(ZELRTC_Startup(NULL, onLog, NULL, 0, 0) == -1);
    CHECK(ZELRTC_EngineStopped() == 1);
    CHECK(threadCount() == baseline + 1);
    /* while the engine runs, a relay list is queued and accepted */
    CHECK(ZELRTC_SetProperties(4, "c:3") == 0);
    CHECK(ZELRTC_Init(NULL, NULL, NULL, NULL, NULL) == 0);
    /* a message that is not JSON: read on the engine thread, refused there */
    CHECK(ZELRTC_ParseOffer(NULL, "{oops", 5, "", 0) == 0);
    ZELRTC_Cleanup();
    CHECK(ZELRTC_EngineStopped() == 0);
    CHECK(logLines > 0);

    for (round = 0; round < 100; ++round) {
        if (ZELRTC_Startup(NULL, NULL, NULL, 0, 0) != 0) {
            fprintf(stderr, "FAIL start %d\n", round);
            ++failures;
            break;
        }
        ZELRTC_SetProperties(13, "20");
        ZELRTC_Cleanup();
    }
    ZELRTC_Cleanup();   /* a second clean-up does nothing */
    CHECK(ZELRTC_EngineStopped() == 0);
    CHECK(threadCount() == baseline);

    {
        uint16_t module = 0, error = 0;
        ZELRTC_ParseErrorCode(655366, &module, &error);
        CHECK(module == 10 && error == 6);
    }
    {
        char v4[40] = "", v6[40] = "";
        CHECK(ZELRTC_DomainResolv("localhost", v4, v6, 39) == -1);
        CHECK(ZELRTC_DomainResolv("127.0.0.1", v4, v6, 40) == 0);
        CHECK(strcmp(v4, "127.0.0.1") == 0);
    }
    {
        void *doc = cJSON_Parse("{ \"a\" : [1, 2] }");
        char *text = doc ? cJSON_PrintUnformatted(doc) : NULL;
        CHECK(text && strcmp(text, "{\"a\":[1,2]}") == 0);
        cJSON_free(text);
        cJSON_Delete(doc);
    }
    if (failures)
        fprintf(stderr, "%d failure(s)\n", failures);
    else
        printf("all checks passed\n");
    return failures ? 1 : 0;
}
