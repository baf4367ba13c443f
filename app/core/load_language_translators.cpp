#include "load_language_translators.h"

#include "app_globals.h"
#include "local_config.h"

#include <QCoreApplication>
#include <QFile>
#include <QLocale>
#include <QTranslator>

namespace {

void installTranslation(const QString &file)
{
    if (!QFile::exists(file))
        return;
    auto *translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(file))
        QCoreApplication::installTranslator(translator);
    else
        delete translator;
}

} // namespace

void loadLanguageTranslators(int)
{
    LocalConfig *config = LocalConfig::instance();
    const bool install = config && config->getInstallFlag();
    int language = LANGUAGE_ENGLISH;
    if (!config) {
        language = systemLanguageType();
    } else if (install || !isLocalConfigStored()) {
        language = config->getLanguageType();
    } else if (getLocalConfig(CFG_ITEM_LANGUAGE, &language) != 0) {
        language = config->getLanguageType();
    }

    switch (language) {
    case LANGUAGE_CHINESE:
        installTranslation(appRootDir + "/vantora_zh.qm");
        installTranslation(appRootDir + "/translations/qt_zh_CN.qm");
        // the playback calendars take the default locale for Chinese (the other languages
        // name theirs), which outside a Chinese system would name months in English
        QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
        break;
    case LANGUAGE_TURKISH:
        installTranslation(appRootDir + "/vantora_turkey.qm");
        installTranslation(appRootDir + "/translations/qt_tr.qm");
        break;
    case LANGUAGE_RUSSIAN:
        installTranslation(appRootDir + "/vantora_ru.qm");
        installTranslation(appRootDir + "/translations/qt_ru.qm");
        break;
    default:
        break;
    }

    // a first start's record is written with its user, holding this language
    if (install && !config->isFirstStartPending())
        setLocalConfig(CFG_ITEM_LANGUAGE, &language);
    else
        setLocalConfigNoSave(CFG_ITEM_LANGUAGE, &language);
}
