#pragma once
// The device the audio output pulls from: it reads the player's queue.

#include <QIODevice>

class AudioPlayer;

class Generator : public QIODevice
{
    Q_OBJECT
public:
    explicit Generator(AudioPlayer *player);

    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    AudioPlayer *m_player;
};
