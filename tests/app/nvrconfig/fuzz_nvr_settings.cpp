// libFuzzer entry for one of the recorder general, disk list, storage policy and reboot
// schedule readers, chosen by NVR_SETTINGS_READER (0..3) at build time (-DVANTORA_FUZZ=ON
// with clang). Every text must end inside its field. Run with -print_reader, the program
// prints the name of the reader it was built with and ends: CTest checks that each target
// runs its own.
#include "nvr_settings_answers.h"

#include <QByteArray>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifndef NVR_SETTINGS_READER
#error NVR_SETTINGS_READER must name the reader: 0 general, 1 disks, 2 policy, 3 schedule
#endif

namespace {

#if NVR_SETTINGS_READER == 0
const char kReader[] = "general";
void readInput(const char *text)
{
    QVector<NvrGeneralStep> steps;
    readGeneralAnswer(text, &steps);
    for (const NvrGeneralStep &s : steps)
        if (s.kind == NvrGeneralStep::Language && s.bytes.size() > 15)
            __builtin_trap();
}
#elif NVR_SETTINGS_READER == 1
const char kReader[] = "disks";
void readInput(const char *text)
{
    const NvrDiskList list = readDiskListAnswer(text);
    for (const NvrDiskRecord &r : list.disks)
        if (!std::memchr(r.szDevName, 0, sizeof r.szDevName))
            __builtin_trap();
}
#elif NVR_SETTINGS_READER == 2
const char kReader[] = "policy";
void readInput(const char *text)
{
    QVector<NvrPolicyStep> steps;
    readStoragePolicyAnswer(text, &steps);
}
#elif NVR_SETTINGS_READER == 3
const char kReader[] = "schedule";
void readInput(const char *text)
{
    QVector<NvrMaintainStep> steps;
    readMaintainAnswer(text, &steps);
    for (const NvrMaintainStep &s : steps)
        if (s.kind == NvrMaintainStep::Time && (s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59))
            __builtin_trap();
}
#else
#error NVR_SETTINGS_READER must be 0 (general), 1 (disks), 2 (policy) or 3 (schedule)
#endif

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    for (int i = 1; i < *argc; ++i)
        if (std::strcmp((*argv)[i], "-print_reader") == 0) {
            std::printf("reader: %s\n", kReader);
            std::exit(0);
        }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the answers arrive NUL-terminated
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    readInput(text.constData());
    return 0;
}
