#pragma once
// The device the audio output pulls PCM from: it hands out the front of its player's
// buffer and suspends the output once when the buffer runs dry.

#include <QIODevice>

class AudioPlayer;

class Generator : public QIODevice
{
    Q_OBJECT
public:
    explicit Generator(AudioPlayer *player, QObject *parent = nullptr);

    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 size) override;

private:
    AudioPlayer *m_player;
};
