#pragma once
// Fixtures of the export tool tests: a fresh program folder, fixture cards written by
// devsim_card, and a watcher that answers the message boxes the window raises.

#include "lumexa.h"
#include "program_dir.h"
#include "quillon.h"
#include "test_support.h"

#include <QAbstractButton>
#include <QDateTime>
#include <QDir>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QProcess>
#include <QTimer>

namespace lumexatest {

inline qint64 at(const char *iso)
{
    return QDateTime::fromString(QString::fromLatin1(iso), Qt::ISODate).toSecsSinceEpoch();
}

// A card folder (or FAT image) of small, short segments "START,SECONDS,TYPE0,TYPE1",
// without sound unless asked.
inline bool makeCard(const QString &card, const QStringList &segments, const QStringList &extra = {},
                     bool image = false, bool audio = false)
{
    QStringList args{image ? "--image" : "--out", card, "--size", "64x64", "--fps", "2"};
    if (!audio)
        args << "--no-audio";
    for (const QString &s : segments)
        args << "--segment" << s;
    args << extra;
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(vantora::test::executable("devsim_card"), args);
    const bool ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (!ok)
        qWarning("devsim_card: %s", p.readAll().constData());
    return ok;
}

// Records every message box that shows and answers it: Yes/No boxes with `answer`,
// others with OK (a box shown without blocking is hidden).
class BoxWatcher : public QObject
{
public:
    QStringList seen;   // "title|text"
    QMessageBox::StandardButton answer = QMessageBox::Yes;
    QStringList ignored;   // texts answered but not recorded

    BoxWatcher()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] { poll(); });
        m_timer.start(10);
    }
    void clear() { seen.clear(); }
    bool saw(const QString &text) const
    {
        for (const QString &s : seen)
            if (s.section('|', 1) == text)
                return true;
        return false;
    }

private:
    void poll()
    {
        for (QWidget *w : QApplication::topLevelWidgets()) {
            auto *box = qobject_cast<QMessageBox *>(w);
            if (!box || !box->isVisible())
                continue;
            if (!ignored.contains(box->text()))
                seen << box->windowTitle() + "|" + box->text();
            if (QAbstractButton *b = box->button(answer))
                b->click();
            else
                box->done(QMessageBox::Ok);
        }
    }
    QTimer m_timer;
};

// A program folder of its own for each window, with the tool's skin in it.
struct ToolDir {
    vantora::test::TempProgramDir dir;
    ToolDir()
    {
        SetProgramDir(dir.path());
        const QString skin = vantora::test::binDir() + "/Tool/Lumexia/Skin/Lumexo";
        QDir().mkpath(dir.path() + "/Skin/Lumexo");
        for (const QString &f : QDir(skin).entryList(QDir::Files))
            QFile::copy(skin + "/" + f, dir.path() + "/Skin/Lumexo/" + f);
    }
    QString path() const { return dir.path(); }
};

// Loads a root by hand and waits until the window has handled the reader's answer (the
// loading notice leaves the error label).
inline bool load(Lumexa *w, const QString &root, bool *noticeShown = nullptr)
{
    QLabel *label = w->findChild<QLabel *>("m_lb_ErrorMessageArea");
    w->StartLoadStorage(root);
    const QString loading = label->text();
    if (noticeShown)
        *noticeShown = w->messageBox()->isVisible() && !w->messageBox()->isModal() &&
                       w->messageBox()->text() == loading;
    return vantora::test::waitFor([&] { return label->text() != loading; }, 15000);
}

} // namespace lumexatest
