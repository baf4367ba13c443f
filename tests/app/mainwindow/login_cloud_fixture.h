#pragma once
// The login dialog's world in a test: a program directory with the built skin, the local
// configuration and database in a folder of their own (a fresh one per case when asked),
// devsim's fake cloud over verified TLS and the one cloud client.

#include "app_globals.h"
#include "devkora.h"
#include "devsim_config.h"
#include "local_config.h"
#include "login_flags.h"
#include "main_window.h"
#include "stavel.h"
#include "t_db_user_info.h"
#include "test_support.h"
#include "user_centre.h"
#include "vantora_client_function.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QWidget>

#include <cstring>
#include <memory>
#include <vector>

namespace vantora::test {

constexpr const char *kCloudUser = "owner@vantora.test";
constexpr const char *kCloudPassword = "Owner-Secret-7";
constexpr const char *kCloudUserName = "Owner";

class LoginCloudFixture {
public:
    TempProgramDir program;   // skins; appRootDir
    UserCentre cloud;
    QWidget receiver;
    std::unique_ptr<VantoraClientFunction> client;

    bool start(QString *error)
    {
        if (!program.isValid() || !program.copySkin()) {
            *error = "no program directory";
            return false;
        }
        appRootDir = program.path();
        // the password edit's looks, as the program directory has them
        QFile::copy(binDir() + "/QLineEditPasswordStyle.qss", program.filePath("QLineEditPasswordStyle.qss"));
        freshConfig(false);
        DevSimConfig config;
        const QJsonObject account{{"user", kCloudUser}, {"password", kCloudPassword}, {"user_id", "501"},
                                  {"user_name", kCloudUserName}};
        const QJsonObject uc{{"token_lifetime_s", 7200}, {"accounts", QJsonArray{account}}};
        config.cloud = QJsonObject{{"token_secret", "login-test-secret"},
                                   {"tls_dir", program.filePath("tls")},
                                   {"user_centre", uc}};
        if (!cloud.start(config, nullptr, error))
            return false;
        for (const char *k : {"CLOUD_HOST/ProductionUserCenter", "CLOUD_HOST/ProductionUpgrade"})
            LocalConfig::instance()->setIniValue(k, cloud.url());
        client = std::make_unique<VantoraClientFunction>(&receiver);
        DVK_SetOption("http/ca_file", cloud.caFile().toLocal8Bit().constData());
        DVK_SetOption("http/timeout_ms", "8000");
        return true;
    }

    void stop()
    {
        client.reset();
        cloud.stop();
        cms_db_close();
    }

    // A new folder for vantora.ini and Vantora.db. With stored, the system configuration
    // record is there at start-up (not a first run).
    QString freshConfig(bool stored)
    {
        m_configs.push_back(std::make_unique<TempProgramDir>());
        const QString dir = m_configs.back()->path();
        LocalConfig::instance()->reset();
        initLocalConfig(dir.toStdString());
        if (stored) {
            int language = 1;
            setLocalConfig(CFG_ITEM_LANGUAGE, &language);
            LocalConfig::instance()->reset();
            initLocalConfig(dir.toStdString());
        }
        localUserLoggedIn = cloudAccountLoggedIn = false;
        localUserName.clear();
        cloudAccountName.clear();
        localPassword.clear();
        cloudPassword.clear();
        g_runMode = 0;
        cloud.clearCanned();
        cloud.clearRequests();
        return dir;
    }

    static int addUser(const QString &name, const QString &password, int type, int remember = 1)
    {
        TDbUserInfo row;
        std::memset(&row, 0, sizeof row);
        std::strncpy(row.name, name.toUtf8().constData(), sizeof row.name - 1);
        std::strncpy(row.password, password.toUtf8().constData(), sizeof row.password - 1);
        row.type = type;
        row.rememberPassword = remember;
        return cms_db_saveUser(&row, 1) == 0 ? row.id : -1;
    }

    static std::vector<TDbUserInfo> users()
    {
        std::vector<TDbUserInfo> rows(64);
        int count = int(rows.size());
        if (cms_db_loadUser(rows.data(), &count) != 0)
            count = 0;
        rows.resize(size_t(count));
        return rows;
    }

    static std::vector<TDbUserInfo> usersNamed(const QString &name)
    {
        std::vector<TDbUserInfo> out;
        for (const TDbUserInfo &r : users())
            if (QString::fromUtf8(r.name) == name)
                out.push_back(r);
        return out;
    }

    static void storeSystemConfig(const QByteArray &text)
    {
        cms_db_saveJsonData("SystemConfig", text.toStdString());
    }

    static QByteArray systemConfigText()
    {
        std::string json;
        cms_db_loadJsonData("SystemConfig", json);
        return QByteArray::fromStdString(json);
    }

    static QJsonObject loginConfig()
    {
        return QJsonDocument::fromJson(systemConfigText()).object().value("LoginConfig").toObject();
    }

private:
    std::vector<std::unique_ptr<TempProgramDir>> m_configs;
};

} // namespace vantora::test
