#include "record_file_query.h"

#include "devkora_impl.h"

#include <QDate>
#include <QDomDocument>

RecordFileQuery::RecordFileQuery()
{
    const QString day = QDate::currentDate().toString(QStringLiteral("yyyyMMdd"));
    m_startTime = (day + QStringLiteral(" 00:00:00")).toStdString();
    m_endTime = (day + QStringLiteral(" 23:59:59")).toStdString();
}

std::string RecordFileQuery::requestText() const
{
    auto attr = [](const char *name, const std::string &value) {
        return std::string(name) + "=\"" + value + "\"\n";
    };
    std::string text = "<REQUEST_PARAM\n";
    text += attr("RecordMode", m_recordMode);
    text += attr("StartTime", m_startTime);
    text += attr("EndTime", m_endTime);
    text += attr("MediaType", m_mediaType);
    text += attr("StreamIndex", std::to_string(m_streamIndex));
    text += attr("MinSize", std::to_string(m_minSize));
    text += attr("MaxSize", std::to_string(m_maxSize));
    text += attr("Page", std::to_string(m_page));
    return text + "/>";
}

int RecordFileQuery::send(PlayerDevicePtr device) const
{
    if (!device)
        return -1;
    return DevkoraImpl::instance()->sendCommand(device, 1021, requestText().c_str());
}

int RecordFileQuery::parseResponse(const char *text)
{
    QDomDocument doc;
    if (!text || !doc.setContent(QString::fromLatin1(text)))
        return -1;
    const QDomElement root = doc.documentElement();
    if (root.tagName() != QLatin1String("RESPONSE_PARAM"))
        return -1;
    QDomElement child = root.firstChildElement();
    if (child.isNull())
        return -2;
    const std::string count = root.attribute(QStringLiteral("FileCount")).toStdString();
    for (; !child.isNull(); child = child.nextSiblingElement()) {
        RecordFileInfo info;
        info.filePath = child.attribute(QStringLiteral("FilePath")).toStdString();
        info.fileLength = child.attribute(QStringLiteral("FileLength")).toStdString();
        info.fileCount = count;
        const int seconds = child.hasAttribute(QStringLiteral("FileDuration"))
                                ? child.attribute(QStringLiteral("FileDuration")).toInt()
                                : 1800;
        // a device's duration beyond what fits in the ms field counts as unreadable
        info.durationMs = (seconds < 0 || seconds > INT32_MAX / 1000) ? 0 : seconds * 1000;
        m_files.push_back(info);
    }
    return 0;
}
