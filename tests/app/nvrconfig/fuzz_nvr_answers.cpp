// libFuzzer entry for the recorder network and cloud password answers
// (-DVANTORA_FUZZ=ON with clang, or run_answer_fuzzer.sh).
#include "cloud_password_answer.h"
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
    return 0;
}
