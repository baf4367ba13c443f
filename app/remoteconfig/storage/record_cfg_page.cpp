#include "record_cfg_page.h"

#include "remote_cfg_commands.h"
#include "remote_cfg_sender.h"

#include <QCoreApplication>

RecordCfgPage::RecordCfgPage(DKV_DEV_INFO *dev, QWidget *parent) : RemoteCfg_Widget(dev, parent)
{
}

void RecordCfgPage::requestConfig(DKV_DEV_INFO *dev)
{
    device = dev;
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_RECORD_CONFIG, nullptr, channel);
    RemoteCfgSender::instance()->getConfig(device, CMD_GET_ALARM_CONFIG, nullptr, channel);
}

QString RecordCfgPage::pageTr(const char *text) const
{
    // each page lists these texts under its own class name (QT_TRANSLATE_NOOP)
    return QCoreApplication::translate(metaObject()->className(), text);
}

QString RecordCfgPage::writeSuccessTitle() const
{
    return QString();
}

QString RecordCfgPage::writeSuccessText() const
{
    return pageTr("Configuration successful");
}

QString RecordCfgPage::writeFailureTitle() const
{
    return pageTr("Error");
}

QString RecordCfgPage::writeFailureText() const
{
    return pageTr("Configuration failed");
}

int RecordCfgPage::sendDocument(const QByteArray &document)
{
    return sendWrite(CMD_SET_RECORD_CONFIG, document);
}

void RecordCfgPage::showNotReadYet()
{
    showMessage(pageTr("Error"), pageTr("The device configuration has not been read yet"));
}
