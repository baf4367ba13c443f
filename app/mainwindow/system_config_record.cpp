#include "system_config_record.h"

#include "log_printf.h"
#include "stavel.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <string>

namespace SystemConfigRecord {

bool clearAutoLogins(const QStringList &members, bool createWhenMissing)
{
    std::string json;
    QJsonObject root;
    if (cms_db_loadJsonData("SystemConfig", json) == 0 && !json.empty()) {
        const QJsonDocument doc = QJsonDocument::fromJson(QByteArray::fromStdString(json));
        std::fill(json.begin(), json.end(), '\0');
        if (!doc.isObject())
            return false;   // not ours to replace
        root = doc.object();
    } else if (!createWhenMissing) {
        return false;
    }
    QJsonObject login = root.value(QLatin1String("LoginConfig")).toObject();
    for (const QString &member : members) {
        QJsonObject user = login.value(member).toObject();
        user[QLatin1String("AutoLogin")] = false;
        login[member] = user;
    }
    root[QLatin1String("LoginConfig")] = login;
    std::string text = QJsonDocument(root).toJson(QJsonDocument::Indented).toStdString();
    // the database seals the record whole when it carries tokens
    const long rc = cms_db_saveJsonData("SystemConfig", text);
    std::fill(text.begin(), text.end(), '\0');
    if (rc != 0)
        logPrintf(1, "cms_db_saveJsonData SystemConfig return error code=%ld", rc);
    return rc == 0;
}

} // namespace SystemConfigRecord
