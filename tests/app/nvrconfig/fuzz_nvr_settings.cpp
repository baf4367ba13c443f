// libFuzzer entry for one of the recorder general, disk list, storage policy and reboot
// schedule readers, chosen by NVR_SETTINGS_READER (0..3) at build time (-DVANTORA_FUZZ=ON
// with clang). Every text must end inside its field.
#include "nvr_settings_answers.h"

#include <QByteArray>

#include <cstring>

#ifndef NVR_SETTINGS_READER
#define NVR_SETTINGS_READER 0
#endif

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the answers arrive NUL-terminated
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
#if NVR_SETTINGS_READER == 0
    QVector<NvrGeneralStep> steps;
    readGeneralAnswer(text.constData(), &steps);
    for (const NvrGeneralStep &s : steps)
        if (s.kind == NvrGeneralStep::Language && s.bytes.size() > 15)
            __builtin_trap();
#elif NVR_SETTINGS_READER == 1
    const NvrDiskList list = readDiskListAnswer(text.constData());
    for (const NvrDiskRecord &r : list.disks)
        if (!std::memchr(r.szDevName, 0, sizeof r.szDevName))
            __builtin_trap();
#elif NVR_SETTINGS_READER == 2
    QVector<NvrPolicyStep> steps;
    readStoragePolicyAnswer(text.constData(), &steps);
#else
    QVector<NvrMaintainStep> steps;
    readMaintainAnswer(text.constData(), &steps);
    for (const NvrMaintainStep &s : steps)
        if (s.kind == NvrMaintainStep::Time && (s.hour < 0 || s.hour > 23 || s.minute < 0 || s.minute > 59))
            __builtin_trap();
#endif
    return 0;
}
