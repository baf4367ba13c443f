#include "generator.h"

#include "audio_player.h"

Generator::Generator(AudioPlayer *player) : QIODevice(player), m_player(player) {}

qint64 Generator::bytesAvailable() const
{
    return m_player->bufferedSize() + QIODevice::bytesAvailable();
}

qint64 Generator::readData(char *data, qint64 maxlen)
{
    return m_player->readData(data, maxlen);
}

qint64 Generator::writeData(const char *, qint64)
{
    return 0;
}
