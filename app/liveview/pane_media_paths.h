#pragma once
// Where a pane's snapshots go and how they are named, and the talkback audio format a
// device reports in its talk-open answer.

#include <QDateTime>
#include <QString>

struct DKV_DEV_INFO;

namespace pane_media {

// The longest configured picture folder taken as it is; a longer one is refused.
constexpr int kMaxFolderLength = 1023;

// The configured picture folder (local configuration), or the application folder's
// "picture" when none is set; *format takes the picture format of the same settings.
QString pictureBaseFolder(int *format = nullptr);

// The configured manual recording folder, or the application folder's "Video".
QString recordBaseFolder();

// base/<device>/<day>/ or, for a recorder channel or a lens of a multi-lens camera,
// base/<device>/<day>/CH_nn/. The device part is the id made safe for a file name; a
// base that ends in '/' or '\' gets no separator. Empty when the base is too long, the
// id gives no usable name, or the folder would not lie inside the base.
QString snapshotFolder(const QString &base, const DKV_DEV_INFO *device, const QDate &day);

// "Capture<viewIndex + 1>_yyyyMMddHHmmssz" with .jpg, .bmp or .yuv for the picture
// format 0, 1 or 2, .jpg for any other value.
QString snapshotFileName(int viewIndex, const QDateTime &now, int pictureFormat);

// The cleaned path starts with the cleaned base and climbs out of it nowhere.
bool liesInside(const QString &base, const QString &path);

struct TalkAudioFormat {
    int audioType = 0;
    int sampleRate = 0;
    int bits = 0;
    int channels = 0;
};

// Reads "audiotype", "samplerate", "bits" and "channels" in that order, each followed by
// one separator character and a decimal value closed by ','. False when a key or its
// ',' is missing or a value is not a decimal number that fits an int.
bool parseTalkAudioText(const QByteArray &text, TalkAudioFormat *out);

} // namespace pane_media
