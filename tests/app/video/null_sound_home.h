#pragma once
// Sound tests run without sound hardware: the test's own home directory holds an ALSA
// configuration whose default device is "null", so Qt Multimedia opens real capture
// and output that go nowhere. Qt's audio plugins are looked up in a folder that holds
// only its ALSA backend, so a PulseAudio backend (with or without a server) is never
// the one that answers.

#include "test_support.h"

#include <QAudioDeviceInfo>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QTemporaryDir>

inline void useNullSoundDevice()
{
    static QTemporaryDir home(QDir::tempPath() + "/vantora-sound-home-XXXXXX");
    QFile rc(home.path() + "/.asoundrc");
    if (rc.open(QIODevice::WriteOnly))
        rc.write("pcm.!default {\n"
                 "  type null\n"
                 "  hint {\n    show on\n    description \"Null sound of the tests\"\n  }\n"
                 "}\n");
    qputenv("HOME", home.path().toUtf8());
}

// After the application object exists (its platform plugin is loaded by then).
inline void useAlsaAudioBackendOnly()
{
    static QTemporaryDir plugins(QDir::tempPath() + "/vantora-sound-plugins-XXXXXX");
    QDir(plugins.path()).mkpath("audio");
    const QString alsa = QLibraryInfo::location(QLibraryInfo::PluginsPath) + "/audio/libqtaudio_alsa.so";
    QFile::link(alsa, plugins.path() + "/audio/libqtaudio_alsa.so");
    QCoreApplication::setLibraryPaths({plugins.path()});
}

#define VANTORA_NULL_SOUND_TEST_MAIN(TestObject)                        \
    int main(int argc, char **argv)                                     \
    {                                                                   \
        vantora::test::prepareTestEnvironment();                        \
        useNullSoundDevice();                                           \
        QApplication app(argc, argv);                                   \
        useAlsaAudioBackendOnly();                                      \
        TestObject tc;                                                  \
        QTEST_SET_MAIN_SOURCE_PATH                                      \
        return QTest::qExec(&tc, argc, argv);                           \
    }
