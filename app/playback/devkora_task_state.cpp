// Device state events (2100) and the channel players of recorders and two-lens cameras.

#include "devkora_task.h"

#include "device_kind.h"
#include "player_kind.h"
#include "devkora_impl.h"
#include "global.h"
#include "udp_debug_log.h"

#include <QDebug>

#include <cstring>

namespace {

void copyText(char *to, const char *from, size_t width)
{
    qstrncpy(to, from, uint(width));   // up to the width less one, always terminated
}

PlayerDevicePtr channelPlayer(const PlayerDevicePtr &p, int i, bool *made)
{
    PlayerDevicePtr c = p->getChannelDevice(i);
    *made = !c;
    if (!c)
        c = PlayerDevice::create();
    return c;
}

} // namespace

void DevkoraTask::copyChannelSet(const PlayerDevice &from, PlayerDevice &to, ChannelSet set)
{
    copyText(to.m_dev_id_text, from.m_dev_id_text, sizeof to.m_dev_id_text);
    to.m_kind = from.m_kind;
    copyText(to.m_login_user_text, from.m_login_user_text, sizeof to.m_login_user_text);
    copyText(to.m_login_password_text, from.m_login_password_text, sizeof to.m_login_password_text);
    to.m_login_user = from.m_login_user;
    to.m_login_password = from.m_login_password;
    copyText(to.m_login_addr, from.m_login_addr, sizeof to.m_login_addr);
    to.m_dev_port = from.m_dev_port;
    to.m_rtsp_port = from.m_rtsp_port;
    to.m_dev_name = from.m_dev_name;
    to.m_dev_sn = from.m_dev_sn;
    to.groupName = from.groupName;
    to.boundVersion = from.boundVersion;
    if (set == ChannelSet::Added)
        to.m_is_owner = from.m_is_owner;
    if (set != ChannelSet::States) {
        to.lastHeartTime = from.lastHeartTime;
        to.m_feature = from.m_feature;
        to.devSubType = from.devSubType;
    }
    if (set == ChannelSet::States)
        to.m_password_ok = from.m_password_ok;
}

bool DevkoraTask::bringOne(const PlayerDevicePtr &p, const PlayerDevicePtr &x, bool twin, bool online, bool update)
{
    // the tests are made on the device-playback player, also when its twin changes
    if (bool(x->m_online) == online)
        return false;
    x->m_online = online ? 1 : 0;
    if (p->isNvrChannel() || p->isMultiChannelIpcChannel())
        return true;
    if (p->isMultiChannelIpc()) {
        x->m_channel_states = online ? "11" : "00";
        x->updateChannelStates(update);
    }
    if (twin)
        Global::instance()->emitLocalReplayDevStatusChange(x);
    else
        Global::instance()->emitRecordWndDevStatusChange(x);
    return false;
}

bool DevkoraTask::bringOnline(const PlayerDevicePtr &p, const PlayerDevicePtr &l, bool online, bool update)
{
    return bringOne(p, p, false, online, update) || bringOne(p, l, true, online, update);
}

void DevkoraTask::onChannelCount(PlayerDevicePtr p, const QString &text)
{
    if (p->isNvrChannel() || p->isMultiChannelIpcChannel())
        return;
    if (p->m_kind != 1 && !p->isMultiChannelIpc())
        return;
    bool ok = false;
    int n = text.trimmed().toInt(&ok);
    if (!ok || n < 0)
        n = 0;   // not a number: no channels, the registry is still told
    if (n > kMaxChannelPlayers) {
        // the device link carries at most this many channels: a larger count is not a device's
        qWarning("DevkoraTask: channel count %d of %s refused (at most %d)", n, qPrintable(p->m_dev_id),
                 kMaxChannelPlayers);
        return;
    }
    for (int i = 0; i < n; ++i) {
        bool made = false;
        PlayerDevicePtr c = channelPlayer(p, i, &made);
        copyChannelSet(*p, *c, ChannelSet::Count);
        c->m_dev_id = makeChannelKey(p->m_dev_id, i);
        c->m_channel_index = i;
        if (made)
            p->addChannelDevice(c);
    }
    Global::instance()->registerChannelDevices(p);
}

void DevkoraTask::onChannelStates(PlayerDevicePtr p, const QString &text)
{
    if (text.size() > kMaxChannelPlayers) {
        qWarning("DevkoraTask: channel states of %d channels from %s refused (at most %d)", text.size(),
                 qPrintable(p->m_dev_id), kMaxChannelPlayers);
        return;
    }
    const QByteArray states = text.toUtf8();
    if (states.toStdString() == p->m_channel_states) {
        udpDebugLog(0, "DevkoraTask====11111111111111======EVENT_NVR_CHANNELS===========%s====\n", states.constData());
        return;
    }
    p->m_channel_states = states.toStdString();
    udpDebugLog(0, "DevkoraTask====22222222222222======EVENT_NVR_CHANNELS===========%s====\n", states.constData());
    if (p->m_parent)
        p = p->m_parent;
    for (int j = 0; j < text.size(); ++j) {
        bool made = false;
        PlayerDevicePtr c = channelPlayer(p, j, &made);
        copyChannelSet(*p, *c, ChannelSet::States);
        c->m_dev_id = makeChannelKey(p->m_dev_id, j);
        c->m_channel_index = j;
        if (made)
            p->addChannelDevice(c);
        if (text.at(j) == QLatin1Char('1'))
            c->m_online = 1;
        else if (text.at(j) == QLatin1Char('0'))
            c->m_online = 0;
    }
    Global::instance()->registerChannelDevices(p);
}

int DevkoraTask::onDeviceEvent(qint64 loginHandle, int code, const char *text)
{
    const PlayerDevicePtr p = DevkoraImpl::instance()->getDeviceByHandle(loginHandle);
    if (!p)
        return -1;
    const PlayerDevicePtr l = Global::instance()->findLocalReplayDevice(p->m_dev_id);
    if (!l)
        return -1;
    const QString body = QString::fromUtf8(text ? text : "");
    const bool twoLens = p->isMultiChannelIpc();
    switch (code) {
    case 1:
        bringOnline(p, l, true, false);
        break;
    case 2:
        bringOnline(p, l, false, false);
        break;
    case 4:
        p->m_password_ok = 1;
        if (bringOne(p, p, false, true, true))
            return 0;   // a channel player: no commands
        l->m_password_ok = 1;
        if (bringOne(p, l, true, true, true))
            return 0;
        DevkoraImpl::instance()->sendCommand(p, 1020, "");
        DevkoraImpl::instance()->sendCommand(p, 1800, "");
        break;
    case 5: {
        const PlayerDevicePtr players[2] = {p, l};
        for (int i = 0; i < 2; ++i) {
            PlayerDevice &x = *players[i];
            if (!(x.m_password_ok && x.m_online))
                continue;
            x.m_online = 0;
            if (twoLens) {
                x.m_channel_states = "00";
                x.updateChannelStates(false);
            }
            if (i == 0)
                Global::instance()->emitRecordWndDevStatusChange(p);
            else
                Global::instance()->emitLocalReplayDevStatusChange(l);
        }
        break;
    }
    case 31:
        for (PlayerDevice *x : {p.get(), l.get()}) {
            x->m_password_ok = 0;
            x->m_online = 0;
            if (twoLens) {
                x->m_channel_states = "22";
                x->updateChannelStates(false);
            }
        }
        break;
    case 50:
        onChannelCount(p, body);
        break;
    case 51:
        onChannelStates(p, body);
        break;
    default:
        break;
    }
    return 0;
}

int createChannelPlayers(PlayerDevicePtr player, int count)
{
    if (!player || (!isNvrPlayer(player) && !isMultiChannelIpcPlayer(player)))
        return 0;
    if (count > kMaxChannelPlayers) {
        qWarning("createChannelPlayers: %d channels of %s refused (at most %d)", count, qPrintable(player->m_dev_id),
                 kMaxChannelPlayers);
        count = 0;
    }
    const bool twoLens = isMultiChannelIpcPlayer(player);
    for (int i = 0; i < count; ++i) {
        PlayerDevicePtr c = player->getChannelDevice(i);
        const bool made = !c;
        if (made)
            c = PlayerDevice::create();
        DevkoraTask::copyChannelSetForAdd(*player, *c);
        c->m_dev_id = makeChannelKey(player->m_dev_id, i);
        c->m_channel_index = i;
        if (i == 0 && twoLens)
            c->m_login_handle = player->m_login_handle;
        c->m_online = (size_t(i) < player->m_channel_states.size() && player->m_channel_states[size_t(i)] == '1') ? 1 : 0;
        if (made)
            player->addChannelDevice(c);
    }
    Global::instance()->registerChannelDevices(player);
    return 0;
}
