#pragma once
// One load of a recording root: opens it in the reader on a thread of its own, which
// deletes itself once it has run.

#include <QString>
#include <QThread>

class InitPkgStorageLibThread : public QThread
{
    Q_OBJECT
public:
    explicit InitPkgStorageLibThread(const QString &path, QObject *parent = nullptr);

signals:
    void sig_InitEnd(bool ok, QString path);

protected:
    void run() override;

private:
    QString m_path;
};
