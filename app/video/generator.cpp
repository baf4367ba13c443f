#include "generator.h"

#include "audio_player.h"

Generator::Generator(AudioPlayer *player, QObject *parent) : QIODevice(parent), m_player(player) {}

qint64 Generator::readData(char *data, qint64 maxSize)
{
    return m_player->takeData(data, maxSize);
}

qint64 Generator::writeData(const char *, qint64)
{
    return 0;
}

qint64 Generator::bytesAvailable() const
{
    return QIODevice::bytesAvailable() + m_player->bufferedBytes();
}
