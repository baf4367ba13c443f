#pragma once
// Shared body of the recording fuzzers: arbitrary bytes as a recording opened for local
// playback and read to its end, and as a ".mp4.part" a crash left behind that the recovery
// cuts back and names, the result opened again. Run under an RSS limit, so a file that
// makes the reader allocate far beyond its size fails the run.

#include "devkora.h"
#include "mp4_scan.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

namespace localfilefuzz {

// A folder of the process's own, removed when it ends.
inline const std::string &workDir()
{
    struct Dir {
        std::string path;
        Dir()
        {
            const char *tmp = getenv("TMPDIR");
            path = std::string(tmp && *tmp ? tmp : "/tmp") + "/dvk-file-fuzz-XXXXXX";
            if (!mkdtemp(&path[0]))
                abort();
        }
        ~Dir()
        {
            for (const char *sub : {"/record/dev/2026-12-01", "/record/dev", "/record", ""})
                ::rmdir((path + sub).c_str());
        }
    };
    static const Dir dir;
    return dir.path;
}

inline void writeFile(const std::string &path, const uint8_t *data, size_t size)
{
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        abort();
    for (size_t done = 0; done < size;) {
        const ssize_t n = ::write(fd, data + done, size - done);
        if (n <= 0)
            abort();
        done += size_t(n);
    }
    ::close(fd);
}

// Every frame of the file, a seek past its end, then a seek back and one more frame, and a
// reset and one more.
inline void readAll(const std::string &path)
{
    TV_VideoParams video;
    TV_AudioParams audio;
    const int64_t h = DVK_Loc_OpenFile(path.c_str(), &video, &audio);
    (void)DVK_Loc_GetFileRecordTime(path.c_str());
    if (h <= 0)
        return;
    int kind = 0, size = 0, key = 0;
    char *data = nullptr;
    int64_t timeMs = 0, durationMs = 0;
    for (int i = 0; i < 10000 && DVK_Loc_ReadFrame(h, &kind, &data, &size, &timeMs, &durationMs, &key) == 0; ++i)
        DVK_FreeBuffer(data);
    (void)DVK_Loc_SeekFile(h, 100000);
    if (DVK_Loc_SeekFile(h, 0) == 0 && DVK_Loc_ReadFrame(h, &kind, &data, &size, &timeMs, &durationMs, &key) == 0)
        DVK_FreeBuffer(data);
    if (DVK_Loc_ResetFile(h) == 0 && DVK_Loc_ReadFrame(h, &kind, &data, &size, &timeMs, &durationMs, &key) == 0)
        DVK_FreeBuffer(data);
    (void)DVK_Loc_GetFilePlayPos(h);
    DVK_Loc_CloseFile(h);
}

inline void run(const uint8_t *data, size_t size)
{
    const std::string &dir = workDir();
    const std::string file = dir + "/input.mp4";
    writeFile(file, data, size);
    std::string why;
    (void)checkMp4Bounds(file, &why);
    (void)scanMp4(file);
    readAll(file);
    ::unlink(file.c_str());

    // the same bytes as a file the recorder left unfinished
    const std::string day = dir + "/record/dev/2026-12-01";
    ::mkdir((dir + "/record").c_str(), 0700);
    ::mkdir((dir + "/record/dev").c_str(), 0700);
    ::mkdir(day.c_str(), 0700);
    writeFile(day + "/080000-vv-0.mp4.part", data, size);
    if (DVK_Loc_RecoverRecordFiles(dir.c_str()) > 0) {
        // a file is finished only when it plays: one the open refuses would be listed and
        // never play (a slow machine's time-out aside)
        const std::string finished = day + "/080000-vv-0.mp4";
        TV_VideoParams video;
        TV_AudioParams audio;
        const int64_t h = DVK_Loc_OpenFile(finished.c_str(), &video, &audio);
        if (h <= 0 && DVK_GetLastError() != DVK_ERR_RSP_TIMEOUT)
            abort();
        if (h > 0)
            DVK_Loc_CloseFile(h);
        readAll(finished);
    }
    if (DIR *d = ::opendir(day.c_str())) {
        while (const dirent *e = ::readdir(d))
            if (e->d_name[0] != '.')
                ::unlink((day + "/" + e->d_name).c_str());
        ::closedir(d);
    }
}

} // namespace localfilefuzz
