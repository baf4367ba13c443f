#include "factory_mode.h"

#include "local_config_records.h"
#include "stavel.h"

#include <cstddef>
#include <vector>

int g_runMode = 0;

namespace {

bool g_programFactoryMode = false;

// cleared first: a read that writes nothing leaves every word 0
bool readStoredSystemConfig(std::vector<char> *record)
{
    record->assign(CMS_DB_SYSTEM_CONFIG_SIZE, 0);
    return cms_db_getSystemConfig("admin", record->data()) == 0;
}

} // namespace

bool factoryModeStored()
{
    std::vector<char> record;
    if (!readStoredSystemConfig(&record))
        return false;
    return (static_cast<unsigned char>(record[offsetof(TSystemConfig, modeWord)]) & 0x0F) != 0;
}

QLocale storedCalendarLocale()
{
    std::vector<char> record;
    if (!readStoredSystemConfig(&record))
        return QLocale();
    switch (static_cast<unsigned char>(record[offsetof(TSystemConfig, language)])) {
    case 1: return QLocale(QLocale::English);
    case 2: return QLocale(QLocale::Turkish);
    case 3: return QLocale(QLocale::Russian);
    default: return QLocale();
    }
}

bool programFactoryMode()
{
    return g_programFactoryMode;
}

void setProgramFactoryMode(bool on)
{
    g_programFactoryMode = on;
}
