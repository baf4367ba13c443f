#include "factory_mode.h"

#include "local_config_records.h"
#include "stavel.h"

#include <cstddef>
#include <vector>

namespace {

bool g_programFactoryMode = false;

} // namespace

bool factoryModeStored()
{
    // cleared first: a read that writes nothing leaves the mode off
    std::vector<char> record(CMS_DB_SYSTEM_CONFIG_SIZE, 0);
    if (cms_db_getSystemConfig("admin", record.data()) != 0)
        return false;
    return (static_cast<unsigned char>(record[offsetof(TSystemConfig, modeWord)]) & 0x0F) != 0;
}

bool programFactoryMode()
{
    return g_programFactoryMode;
}

void setProgramFactoryMode(bool on)
{
    g_programFactoryMode = on;
}
