// libFuzzer entry for the recorder network, cloud password and GB28181 answers
// (-DVANTORA_FUZZ=ON with clang, or run_answer_fuzzer.sh).
#include "cloud_password_answer.h"
#include "gb28181_answer.h"
#include "lan_port_record.h"

#include <QByteArray>

#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    // the answers arrive NUL-terminated
    const QByteArray text(reinterpret_cast<const char *>(data), int(size));
    LanAnswer lan;
    if (readLanAnswer(text.constData(), &lan)) {
        // every field ends inside its record
        for (const LanPortRecord *p : {&lan.lan1, &lan.lan2})
            if (std::memchr(p->ipAddress, 0, sizeof(p->ipAddress)) == nullptr ||
                std::memchr(p->macAddress, 0, sizeof(p->macAddress)) == nullptr)
                __builtin_trap();
    }
    QString password;
    readCloudPasswordAnswer(text.constData(), &password);
    // the channel count comes from the recorder record: up to 64 here
    Gb28181Answer gb;
    if (readGb28181Answer(text.constData(), size ? data[0] % 65 : 4, &gb)) {
        if (gb.alarmInputCount > kGbMaxAlarmInputs || gb.alarmInputs.size() != gb.alarmInputCount)
            __builtin_trap();
        for (const auto *list : {&gb.channels, &gb.alarmInputs})
            for (const GbSipIdEntry &e : *list)
                if (e.id[sizeof e.id - 1] != '\0')
                    __builtin_trap();
    }
    return 0;
}
